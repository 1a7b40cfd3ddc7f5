#!/usr/bin/env bash
# The demo run as a script runs it: three image sticks with files on a FAT file system (checked with
# dosfstools and mtools), erased with --erase-all --quit-when-done: exit 0 and nothing of the files
# (live or deleted) left in any image. Then with one image the system refuses to write (chattr +i: as
# root, Wine writes a file whatever its mode): exit 1, that image unchanged byte for byte, and its report
# saying that it was not erased. A 512 MiB stick with 35 passes aborted after two seconds: exit 1, its
# report (text form, then the report component's with its PDF) says aborted with fewer cleaned sectors
# than the whole, and the PDF is not titled as a certificate. Runs that must not end with 0: no display,
# no language pack. 22 sticks, two with the same serial: every one listed and erased. And a command line
# the demo cannot use: exit 2, before any window.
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

echo "== a 512 MiB stick, 35 passes, aborted after two seconds"
"$run" --build "$build" --arch "$arch" -- "$build/bin/make_demo_stick.exe" "$(winpath "$work/big.img")" 512 1 || fail "big stick not made"
whole=$((512 * 2048 * 35))
aborted_run() { # REPORT_FOLDER
  demo --stick "$(winpath "$work/big.img"),serial=BIG512" --algorithm 6 --abort-after 2 --erase-all --quit-when-done \
    --report-folder "$(winpath "$1")"
  status=$?
  [ "$status" = 1 ] || fail "aborted run: exit code $status instead of 1"
  grep -q "aborting 1 running erasures" "$work/demo.out" || fail "aborted run: no abort told: $(cat "$work/demo.out")"
  report=$(report_of "$1" BIG512)
  [ -n "$report" ] || { fail "aborted run: no report"; return 1; }
}
aborted_run "$work/reports-3" && {
  grep -q 'state="aborted"' "$report" && grep -q 'isstopped="1"' "$report" || fail "$report: not told as aborted"
  cleaned=$(grep -o 'cleanedsectors="[0-9]*"' "$report" | tr -dc 0-9)
  [ -n "$cleaned" ] && [ "$cleaned" -lt "$whole" ] || fail "$report: cleanedsectors '$cleaned' not below $whole"
}
if "$run" --build "$build" --arch "$arch" -- regsvr32.exe /s "$(winpath "$build/bin/TVRReport.dll")"; then
  aborted_run "$work/reports-4" && {
    grep -q '<string name="state">aborted</string>' "$report" || fail "$report: not told as aborted"
    cleaned=$(grep -o '<uint name="cleaned_sectors">[0-9]*' "$report" | tr -dc 0-9)
    [ -n "$cleaned" ] && [ "$cleaned" -lt "$whole" ] || fail "$report: cleaned_sectors '$cleaned' not below $whole"
    title=$(pdftotext "${report%.xml}.pdf" - 2>/dev/null | head -n 1)
    [[ "$title" == "NOT ERASED"* ]] || fail "${report%.xml}.pdf: titled '$title'"
    ! pdftotext "${report%.xml}.pdf" - | grep -q "Erasure certificate" || fail "${report%.xml}.pdf: titled as a certificate"
  }
  "$run" --build "$build" --arch "$arch" -- regsvr32.exe /u /s "$(winpath "$build/bin/TVRReport.dll")"
else
  fail "the report component could not be registered"
fi

echo "== no display"
# A wineserver of its own (a prefix that shares the drive), started without a display.
prefix="$build/wine/prefix-$arch"
mkdir -p "$work/prefix-nodisplay"
cp -a "$prefix/dosdevices" "$prefix"/*.reg "$prefix/.update-timestamp" "$work/prefix-nodisplay/"
ln -s "$prefix/drive_c" "$work/prefix-nodisplay/drive_c"
before=$(sha256sum <"$work/big.img")
(cd "$work" && env -u DISPLAY WINEPREFIX="$work/prefix-nodisplay" WINEARCH="$arch" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" timeout 120 wine "$build/bin/PerimoDemo.exe" \
  --stick "$(winpath "$work/big.img"),serial=BIG512" --erase-all --quit-when-done \
  --report-folder "$(winpath "$work/reports-5")" >"$work/demo.out" 2>&1)
status=$?
WINEPREFIX="$work/prefix-nodisplay" wineserver -k 2>/dev/null
[ "$status" != 0 ] || fail "no display: exit code 0"
[ "$(sha256sum <"$work/big.img")" = "$before" ] || fail "no display: the stick was changed"
[ -z "$(ls "$work/reports-5" 2>/dev/null)" ] || fail "no display: reports written"
# The program itself: no window, no success.
(cd "$work" && env -u DISPLAY WINEPREFIX="$work/prefix-nodisplay" WINEARCH="$arch" WINEDEBUG=-all \
  WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d" timeout 120 wine "$build/bin/Perimo.exe" >/dev/null 2>&1)
status=$?
WINEPREFIX="$work/prefix-nodisplay" wineserver -k 2>/dev/null
[ "$status" != 0 ] || fail "no display: Perimo.exe exit code 0"

echo "== no language pack"
mkdir -p "$work/alone"
cp "$build/bin/PerimoDemo.exe" "$work/alone/"
"$run" --build "$build" --arch "$arch" --display -- "$work/alone/PerimoDemo.exe" --stick "$(winpath "$work/big.img")" \
  --erase-all --quit-when-done --report-folder "$(winpath "$work/reports-6")" >"$work/demo.out" 2>&1
status=$?
[ "$status" = 1 ] || fail "no language pack: exit code $status instead of 1: $(cat "$work/demo.out")"
[ "$(sha256sum <"$work/big.img")" = "$before" ] || fail "no language pack: the stick was changed"

echo "== 22 sticks, two with the same serial"
args=()
for i in $(seq 1 22); do
  "$run" --build "$build" --arch "$arch" -- "$build/bin/make_demo_stick.exe" "$(winpath "$work/many-$i.img")" 8 $(((i - 1) % 3 + 1)) >/dev/null || fail "stick $i not made"
  serial=MANY$i
  [ "$i" = 2 ] && serial=MANY1
  args+=(--stick "$(winpath "$work/many-$i.img"),serial=$serial")
done
demo "${args[@]}" --algorithm 0 --erase-all --quit-when-done --report-folder "$(winpath "$work/reports-7")"
status=$?
[ "$status" = 0 ] || fail "22 sticks: exit code $status instead of 0: $(cat "$work/demo.out")"
reports=$(ls "$work/reports-7"/*.xml 2>/dev/null | grep -v '/all\.xml$' | wc -l)
[ "$reports" = 22 ] || fail "22 sticks: $reports reports"
rm -f "$work"/many-*.img

echo "== a report that cannot be written"
# A report folder that nothing can be written into: an immutable folder (an unusable folder setting
# would only send the reports to the default folder).
"$run" --build "$build" --arch "$arch" -- "$build/bin/make_demo_stick.exe" "$(winpath "$work/small.img")" 8 1 >/dev/null || fail "small stick not made"
mkdir -p "$work/locked-reports"
if chattr +i "$work/locked-reports" 2>/dev/null; then
  demo --stick "$(winpath "$work/small.img"),serial=NOREPORT1" --algorithm 0 --erase-all --quit-when-done \
    --report-folder "$(winpath "$work/locked-reports")"
  status=$?
  chattr -i "$work/locked-reports"
  [ "$status" = 1 ] || fail "no report: exit code $status instead of 1"
  grep -q "not asked where to save" "$work/demo.out" || fail "no report: the Save As prompt was not skipped: $(cat "$work/demo.out")"
  [ "$(leftovers "$work/small.img")" = 0 ] || fail "no report: the stick was not erased"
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
