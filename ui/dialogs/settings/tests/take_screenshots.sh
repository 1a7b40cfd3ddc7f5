#!/usr/bin/env bash
# Takes the screenshots of the settings, information and warning dialogs, in English and German, under
# the build tree's private Xvfb display, into docs/screenshots/. With a DPI other than 96 the dialogs run
# in the layout test's own Wine prefix at that "LogPixels", and the files are named -<percent>.
#   take_screenshots.sh [BUILD_DIR [ARCH [DPI]]]     (default: build/win64 win64 96)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${1:-$root/build/win64}
arch=${2:-win64}
dpi=${3:-96}
state=$build suffix=
if [ "$dpi" != 96 ]; then
  state=$build/dpi-layout suffix=-$((dpi * 100 / 96))
  mkdir -p "$state"
  "$root/scripts/wine-run.sh" --build "$state" --arch "$arch" -- \
    reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
fi
out=$root/docs/screenshots
mkdir -p "$out"
handshake=$(mktemp -d)
trap 'rm -rf "$handshake"' EXIT

for shot in "settings ENU" "settings DEU" "settings-no-updates ENU" "info ENU" "info DEU" "warning ENU" "warning DEU"; do
  read -r dialog language <<<"$shot"
  rm -f "$handshake"/*
  PERIMO_SHOWCASE=$dialog PERIMO_SHOWCASE_LANGUAGE=$language PERIMO_SHOWCASE_HANDSHAKE="Z:${handshake//\//\\}" \
    "$root/scripts/wine-run.sh" --build "$state" --arch "$arch" --display -- "$build/bin/ui_dialogs_test.exe" \
    --gtest_also_run_disabled_tests --gtest_filter=DialogShowcase.* >"$handshake/run.log" 2>&1 &
  runner=$!
  for _ in $(seq 1 300); do
    [ -s "$handshake/rect.txt" ] && break
    sleep 0.2
  done
  [ -s "$handshake/rect.txt" ] || { cat "$handshake/run.log"; echo "no dialog for $shot" >&2; exit 1; }
  sleep 1  # the pictures and every control have painted
  read -r x y width height <"$handshake/rect.txt"
  DISPLAY=$(cat "$state/wine/xvfb.display") import -window root -crop "${width}x${height}+${x}+${y}" +repage \
    "$out/${dialog}-${language}${suffix}.png"
  touch "$handshake/done"
  wait "$runner"
  echo "$out/${dialog}-${language}${suffix}.png"
done
