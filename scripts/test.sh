#!/usr/bin/env bash
# Everything from a fresh clone to a full test run: installs what is missing, builds the 64-bit and the
# 32-bit program with all components, tests and setup programs, and runs every test of both under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
# Every source in the committed layout, by the pinned formatter.
bash scripts/check-format.sh
# No include climbs out of its folder past the layers' links ("../").
bash scripts/check-includes.sh

jobs=$(nproc)
status=0
for preset in win64 win32; do
  echo "== $preset: configure and build"
  cmake --preset "$preset" >"build-$preset.configure.log" 2>&1 || { cat "build-$preset.configure.log"; exit 1; }
  cmake --build --preset "$preset" -j "$jobs" >"build-$preset.build.log" 2>&1 || { tail -n 60 "build-$preset.build.log"; exit 1; }
  # The build makes the setup program too; its installation test is one of the tests below.
  ls "build/$preset/setup/"PerimoSetup-*-"$preset".exe
  echo "== $preset: tests"
  # The Wine prefix and the display are made once, before any test's time-out starts counting.
  bash scripts/wine-run.sh --build "build/$preset" --arch "$preset" -- cmd.exe /c exit >/dev/null 2>&1 || true
  ctest --preset "$preset" -j "$jobs" || status=1
done
exit $status
