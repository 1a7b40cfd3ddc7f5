#!/usr/bin/env bash
# The demo as an erasure station, as a script runs it: a stick listed at start (--erase-all) and one
# plugged two seconds later that holds no partition table and no file system, only a marker text in its
# sectors (--start-auto=0): both erased, the plugged one reported with its own serial, exit 0. Then a
# stick pulled during its own erasure: it ends as failed, with its report, and the run exits 1.
#   station_test.sh BUILD_DIR ARCH
set -uo pipefail
build=$1 arch=$2
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../scripts/wine-run.sh"
work="$build/demo-station-test"
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { echo "Z:${1//\//\\}"; }
trap 'rm -rf "$work"' EXIT

demo() {
  "$run" --build "$build" --arch "$arch" --display -- "$build/bin/PerimoDemo.exe" "$@" >"$work/demo.out" 2>&1
}
make_stick() {
  "$run" --build "$build" --arch "$arch" -- "$build/bin/make_demo_stick.exe" "$(winpath "$1")" "$2" 1 || fail "$1 not made"
}
markers() { LC_ALL=C grep -a -c 'PERIMO-STATION-MARKER' "$1"; }
report_of() { grep -l -F -- "$2" "$1"/*.xml 2>/dev/null | grep -v '/all\(([0-9]*)\)\?\.xml$' | head -n 1; }
erased_in() { grep -q -E 'iscleaned="1"|>Successful<' "$1"; }
not_erased_in() { grep -q -E 'iscleaned="0"|>failed<' "$1"; }

echo "== a stick at start and a blank one plugged later, both erased"
make_stick "$work/a.img" 8
# Nothing but zeros and the marker, one line every 256 KiB: no MBR, no file system, no volume.
head -c $((4 * 1024 * 1024)) /dev/zero >"$work/b.img"
for offset in 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15; do
  printf 'PERIMO-STATION-MARKER %02d\n' "$offset" | dd of="$work/b.img" bs=1 seek=$((offset * 262144 + 1000)) conv=notrunc status=none
done
[ "$(markers "$work/b.img")" -gt 0 ] || fail "no marker to destroy"
demo --stick "$(winpath "$work/a.img"),serial=ASTICK1" --plug "$(winpath "$work/b.img"),serial=NEW1@2" \
  --erase-all --start-auto=0 --quit-when-done --report-folder "$(winpath "$work/reports-1")"
status=$?
[ "$status" = 0 ] || fail "exit code $status instead of 0: $(cat "$work/demo.out")"
[ "$(markers "$work/b.img")" = 0 ] || fail "the plugged stick still holds its marker"
LC_ALL=C grep -a -q 'PERIMO-DEMO-DATA' "$work/a.img" && fail "the stick at start still holds its files"
for serial in ASTICK1 NEW1; do
  report=$(report_of "$work/reports-1" "$serial")
  if [ -z "$report" ]; then fail "no report for $serial"; elif ! erased_in "$report"; then fail "$report: not erased"; fi
done

echo "== a stick pulled during its erasure"
make_stick "$work/c.img" 64
demo --stick "$(winpath "$work/c.img"),serial=PULLED1" --pull PULLED1@2 --algorithm 6 --erase-all --quit-when-done \
  --report-folder "$(winpath "$work/reports-2")"
status=$?
[ "$status" = 1 ] || fail "exit code $status instead of 1: $(cat "$work/demo.out")"
report=$(report_of "$work/reports-2" PULLED1)
if [ -z "$report" ]; then fail "no report for the pulled stick"; elif ! not_erased_in "$report"; then fail "$report: does not say failed"; fi

echo "== a pull of a stick nobody named"
demo --stick "$(winpath "$work/a.img")" --pull NOBODY@1 --quit-when-done
status=$?
[ "$status" = 2 ] || fail "exit code $status instead of 2"

echo "== a plug of an image too small to be a stick"
head -c 1048576 /dev/zero >"$work/small.img"
demo --stick "$(winpath "$work/a.img")" --plug "$(winpath "$work/small.img")@1" --quit-when-done
status=$?
[ "$status" = 2 ] || fail "exit code $status instead of 2"
grep -q "at least 2 MiB" "$work/demo.out" || fail "the reason is not told"

[ "$failures" = 0 ] && echo "station demo: all passed"
exit $((failures > 0))
