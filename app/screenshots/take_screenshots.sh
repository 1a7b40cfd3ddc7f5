#!/usr/bin/env bash
# Takes the README's screenshots of the main window under the build tree's Xvfb display: every scene
# of screenshot_scenes.cpp in English and German, cropped to the window, into docs/screenshots/. With a
# DPI other than 96 the window runs in the main window layout test's own Wine prefix at that
# "LogPixels", and the files are named -<percent> (-150 for 144 DPI).
#   app/screenshots/take_screenshots.sh [BUILD_DIR [DPI]]     (default build/win64 96, built beforehand)
# PERIMO_SCENES names the scenes to take (all by default).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/win64}
dpi=${2:-96}
arch=$(basename "$build")
program=$build/bin/perimo_screenshots.exe
[ -f "$program" ] || { echo "take_screenshots: build $program first" >&2; exit 1; }
state=$build suffix=
if [ "$dpi" != 96 ]; then
  state=$build/main-window-dpi suffix=-$((dpi * 100 / 96))
  mkdir -p "$state"
  scripts/wine-run.sh --build "$state" --arch "$arch" -- \
    reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
fi
out=docs/screenshots
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for language in NTV:en DEU:de; do
  code=${language%%:*} name=${language##*:}
  for scene in ${PERIMO_SCENES:-Empty TwoSticks Progress Ended Station CloseQuestion}; do
    ready=$work/$scene-$name.ready done=$work/$scene-$name.done
    PERIMO_SCREENSHOT_LANGUAGE=$code PERIMO_SCREENSHOT_READY="Z:${ready//\//\\}" PERIMO_SCREENSHOT_DONE="Z:${done//\//\\}" \
      scripts/wine-run.sh --build "$state" --arch "$arch" --display -- "$program" --gtest_filter="Scene.$scene" \
      >"$work/$scene-$name.log" 2>&1 &
    pid=$!
    for _ in $(seq 600); do [ -f "$ready" ] && break; sleep 0.1; done
    [ -f "$ready" ] || { echo "take_screenshots: $scene ($name) did not get ready" >&2; cat "$work/$scene-$name.log" >&2; kill $pid; exit 1; }
    read -r left top width height <"$ready"
    file=$out/$name-$(echo "$scene" | sed -E 's/([a-z])([A-Z])/\1-\2/g' | tr 'A-Z' 'a-z')$suffix.png
    DISPLAY=$(cat "$state/wine/xvfb.display") import -window root -crop "${width}x${height}+${left}+${top}" +repage "$file"
    touch "$done"
    wait $pid || { echo "take_screenshots: $scene ($name) failed" >&2; cat "$work/$scene-$name.log" >&2; exit 1; }
    echo "$file"
  done
done
