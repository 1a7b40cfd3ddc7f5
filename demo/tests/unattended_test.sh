#!/usr/bin/env bash
# The demo run as a script runs it: three image sticks with files on a FAT file system (checked with
# dosfstools and mtools), erased with --erase-all --quit-when-done: exit 0 and nothing of the files
# (live or deleted) left in any image. Then with one image the system refuses to write (chattr +i: as
# root, Wine writes a file whatever its mode): exit 1, that image unchanged byte for byte, and its report
# saying that it was not erased. And a command line the demo cannot use: exit 2, before any window.
#   unattended_test.sh BUILD_DIR ARCH
set -uo pipefail
build=$1 arch=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
work="$build/demo-unattended-test"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { echo "Z:${1//\//\\}"; }
trap 'chattr -i "$work"/*.img 2>/dev/null; rm -rf "$work"' EXIT

make_sticks() {
  for i in 1 2 3; do
    "$run" --build "$build" --arch "$arch" -- "$build/bin/make_demo_stick.exe" "$(winpath "$work/stick-$i.img")" 64 "$i" \
      || fail "stick $i not made"
  done
}
demo() {
  "$run" --build "$build" --arch "$arch" --display -- "$build/bin/PerimoDemo.exe" "$@" >"$work/demo.out" 2>&1
}
# What is left of the files: their data and their directory entries.
leftovers() { LC_ALL=C grep -a -c -e 'PERIMO-DEMO-DATA' -e 'REPORT  TXT' -e 'ECRET   TXT' "$1"; }
# The report of the stick with that serial (the program's XML text, or the report component's).
report_of() { grep -l -F -- "$2" "$1"/*.xml 2>/dev/null | grep -v '/all\(([0-9]*)\)\?\.xml$' | head -n 1; }
erased_in() { grep -q -E 'iscleaned="1"|>Successful<' "$1"; }
not_erased_in() { grep -q -E 'iscleaned="0"|>failed<' "$1"; }

echo "== three sticks, all erased"
make_sticks
for i in 1 2 3; do
  dd if="$work/stick-$i.img" of="$work/volume.img" bs=1M skip=1 status=none
  fsck.fat -n "$work/volume.img" >/dev/null || fail "stick $i: not a sound FAT file system"
  files=$(MTOOLS_SKIP_CHECK=1 mdir -b -i "$work/stick-$i.img@@1M" :: | wc -l)
  [ "$files" = 3 ] || fail "stick $i: $files files instead of 3"
  [ "$(leftovers "$work/stick-$i.img")" -gt 0 ] || fail "stick $i: no files to destroy"
done
rm -f "$work/volume.img"
demo --stick "$(winpath "$work/stick-1.img"),serial=FIRST11" --stick "$(winpath "$work/stick-2.img"),serial=SECOND22,label=SECOND" \
  --stick "$(winpath "$work/stick-3.img"),serial=THIRD33" --algorithm 100 --erase-all --quit-when-done \
  --report-folder "$(winpath "$work/reports-1")"
status=$?
[ "$status" = 0 ] || fail "exit code $status instead of 0: $(cat "$work/demo.out")"
for i in 1 2 3; do
  left=$(leftovers "$work/stick-$i.img")
  [ "$left" = 0 ] || fail "stick $i: $left traces of its files left"
done
for serial in FIRST11 SECOND22 THIRD33; do
  report=$(report_of "$work/reports-1" "$serial")
  if [ -z "$report" ]; then fail "no report for $serial"; elif ! erased_in "$report"; then fail "$report: not erased"; fi
done

echo "== one stick that cannot be written"
make_sticks
if chattr +i "$work/stick-2.img" 2>/dev/null; then
  before=$(sha256sum <"$work/stick-2.img")
  demo --stick "$(winpath "$work/stick-1.img"),serial=FIRST11" --stick "$(winpath "$work/stick-2.img"),serial=REFUSED22" \
    --stick "$(winpath "$work/stick-3.img"),serial=THIRD33" --erase-all --quit-when-done --format \
    --report-folder "$(winpath "$work/reports-2")"
  status=$?
  chattr -i "$work/stick-2.img"
  [ "$status" = 1 ] || fail "exit code $status instead of 1"
  [ "$(sha256sum <"$work/stick-2.img")" = "$before" ] || fail "the refused stick was changed"
  report=$(report_of "$work/reports-2" REFUSED22)
  if [ -z "$report" ]; then fail "no report for the refused stick"; elif ! not_erased_in "$report"; then fail "$report: does not say failed"; fi
  for serial in FIRST11 THIRD33; do
    report=$(report_of "$work/reports-2" "$serial")
    if [ -z "$report" ]; then fail "no report for $serial"; elif ! erased_in "$report"; then fail "$report: not erased"; fi
  done
  for i in 1 3; do
    left=$(leftovers "$work/stick-$i.img")
    [ "$left" = 0 ] || fail "stick $i: $left traces of its files left"
    # --format: a new partition table with one FAT partition from 1 MiB.
    type=$(od -An -tx1 -j450 -N1 "$work/stick-$i.img" | tr -d ' ')
    [ "$type" = 06 ] || fail "stick $i: partition type '$type' instead of 06 after --format"
  done
else
  echo "skipped: chattr +i is not available here (it needs root and a file system that supports it)"
fi

echo "== a command line the demo cannot use"
demo --erase-all --stick "$(winpath "$work/stick-1.img"),colour=red" --quit-when-done
status=$?
[ "$status" = 2 ] || fail "exit code $status instead of 2"
grep -q "unknown part" "$work/demo.out" || fail "no reason given: $(cat "$work/demo.out")"

[ "$failures" = 0 ] && echo "unattended demo: all passed"
exit $((failures > 0))
