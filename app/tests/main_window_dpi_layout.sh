#!/usr/bin/env bash
# Runs the main window's layout test at 96, 120, 144 and 192 DPI. Each DPI is Wine's "LogPixels" of the
# current user, read as a process starts, so every run is a program of its own, in a Wine prefix of its
# own (BUILD_DIR/main-window-dpi/wine/...): the build tree's shared prefix keeps its DPI for the other
# tests.
#   main_window_dpi_layout.sh BUILD_DIR ARCH [DPI...]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
arch=$2
shift 2
dpis=("$@")
[ ${#dpis[@]} -gt 0 ] || dpis=(96 120 144 192)
state=$build/main-window-dpi
mkdir -p "$state"

run() { "$root/scripts/wine-run.sh" --build "$state" --arch "$arch" --display -- "$@"; }

failed=()
for dpi in "${dpis[@]}"; do
  echo "== $dpi DPI"
  run reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
  if ! PERIMO_EXPECT_DPI=$dpi run "$build/bin/app_window_test.exe" --gtest_filter='MainWindowLayout.*'; then
    failed+=("$dpi")
  fi
done
[ ${#failed[@]} -eq 0 ] || { echo "layout faults at ${failed[*]} DPI" >&2; exit 1; }
