#!/usr/bin/env bash
# A small file system that the full-disk test fills: a tmpfs of 256 KiB mounted at
# OUT/text-tests/full-disk (as root; elsewhere the test is skipped), and unmounted again. "clean"
# empties the whole output folder first, unmounting a file system that a killed run left there.
#   full_disk_fixture.sh clean|mount|unmount OUT
set -euo pipefail
mode=$1 out=$2
disk=$out/text-tests/full-disk
unmount() {
  if mountpoint -q "$disk" 2>/dev/null; then umount "$disk"; fi
}
case "$mode" in
  clean)
    unmount
    rm -rf "$out"
    ;;
  mount)
    unmount
    mkdir -p "$disk"
    if [ "$(id -u)" -ne 0 ] || ! mount -t tmpfs -o size=256k,mode=0777 perimo-full-disk "$disk"; then
      echo "full-disk fixture: no file system could be mounted (needs root); the test is skipped"
      exit 0
    fi
    echo "mounted by the host" > "$disk/mounted-by-host.txt"
    ;;
  unmount)
    if mountpoint -q "$disk" 2>/dev/null; then
      # The host's check of the XML files has run by now; keep what the test left for a look.
      mkdir -p "$disk.kept"
      cp -r "$disk"/. "$disk.kept"/ 2>/dev/null || true
      rm -f "$disk.kept/filler.bin"
      umount "$disk"
    fi
    ;;
  *) echo "usage: full_disk_fixture.sh clean|mount|unmount OUT" >&2; exit 2 ;;
esac
