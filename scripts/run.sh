#!/usr/bin/env bash
# Builds the 64-bit program and starts the demo host (the program's window on three simulated sticks
# that are image files) under Wine. Without a display of the caller's own, it runs on a private Xvfb
# display, starts erasing the three sticks, and leaves a screenshot taken while they are erased in
# build/win64/screenshot.png. Arguments go to the demo (see the README).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset win64 >build-win64.configure.log 2>&1 || { cat build-win64.configure.log; exit 1; }
cmake --build --preset win64 -j "$(nproc)" >build-win64.build.log 2>&1 || { tail -n 60 build-win64.build.log; exit 1; }

program=build/win64/bin/Perimo.exe
if [ -f build/win64/bin/PerimoDemo.exe ]; then program=build/win64/bin/PerimoDemo.exe; fi
if [ -n "${DISPLAY:-}" ]; then
  exec scripts/wine-run.sh --build build/win64 --arch win64 --keep-display -- "$program" "$@"
fi

# Headless: the program runs on the build tree's private Xvfb display; a screenshot shows the window.
# Without arguments the demo erases its sticks with the 35-pass method, so that the screenshot catches
# the erasures running. PERIMO_RUN_SECONDS ends the run after that many seconds (default: run until
# the window is closed).
args=("$@")
if [ ${#args[@]} -eq 0 ] && [ "$(basename "$program")" = PerimoDemo.exe ]; then args=(--erase-all --algorithm 6); fi
scripts/wine-run.sh --build build/win64 --arch win64 --display -- "$program" "${args[@]}" &
pid=$!
sleep "${PERIMO_SCREENSHOT_AFTER:-8}"
if kill -0 "$pid" 2>/dev/null; then
  DISPLAY=$(cat build/win64/wine/xvfb.display) import -window root build/win64/screenshot.png \
    && echo "run: screenshot in build/win64/screenshot.png"
fi
if [ -n "${PERIMO_RUN_SECONDS:-}" ]; then
  sleep "$PERIMO_RUN_SECONDS"
  kill "$pid" 2>/dev/null || true
  WINEPREFIX="$PWD/build/win64/wine/prefix-win64" wineserver -k 2>/dev/null || true
fi
wait "$pid" || true
