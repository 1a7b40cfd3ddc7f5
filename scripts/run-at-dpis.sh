#!/usr/bin/env bash
# Runs a test program's layout tests at several DPIs. Each DPI is Wine's "LogPixels" of the current
# user, read as a process starts, so every run is a program of its own, in a Wine prefix of its own
# (BUILD_DIR/PREFIX_NAME/wine/...): the build tree's shared prefix keeps its DPI for the other tests.
# PERIMO_EXPECT_DPI tells each run which DPI it must have.
#   run-at-dpis.sh BUILD_DIR ARCH PREFIX_NAME PROGRAM GTEST_FILTER [DPI...]   (default 96 120 144 192)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
arch=$2 prefix=$3 program=$4 filter=$5
shift 5
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 120 144 192)
state=$build/$prefix
mkdir -p "$state"

run() { "$root/scripts/wine-run.sh" --build "$state" --arch "$arch" --display -- "$@"; }

failed=()
for dpi in "${dpis[@]}"; do
  echo "== $dpi DPI"
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  if ! PERIMO_EXPECT_DPI=$dpi run "$build/bin/$program" --gtest_filter="$filter"; then
    failed+=("$dpi")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "layout faults at ${failed[*]} DPI" >&2; exit 1; }
