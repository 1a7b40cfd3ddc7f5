#!/usr/bin/env bash
# Takes the screenshots of the settings and information dialogs, in English and German, under the
# build tree's private Xvfb display, into docs/screenshots/.
#   take_screenshots.sh [BUILD_DIR [ARCH]]     (default: build/win64 win64)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${1:-$root/build/win64}
arch=${2:-win64}
out=$root/docs/screenshots
mkdir -p "$out"
handshake=$(mktemp -d)
trap 'rm -rf "$handshake"' EXIT

for shot in "settings ENU" "settings DEU" "settings-no-updates ENU" "info ENU" "info DEU"; do
  read -r dialog language <<<"$shot"
  rm -f "$handshake"/*
  PERIMO_SHOWCASE=$dialog PERIMO_SHOWCASE_LANGUAGE=$language PERIMO_SHOWCASE_HANDSHAKE="Z:${handshake//\//\\}" \
    "$root/scripts/wine-run.sh" --build "$build" --arch "$arch" --display -- "$build/bin/ui_dialogs_test.exe" \
    --gtest_also_run_disabled_tests --gtest_filter=DialogShowcase.* >"$handshake/run.log" 2>&1 &
  runner=$!
  for _ in $(seq 1 300); do
    [ -s "$handshake/rect.txt" ] && break
    sleep 0.2
  done
  [ -s "$handshake/rect.txt" ] || { cat "$handshake/run.log"; echo "no dialog for $shot" >&2; exit 1; }
  sleep 1  # the pictures and every control have painted
  read -r x y width height <"$handshake/rect.txt"
  DISPLAY=$(cat "$build/wine/xvfb.display") import -window root -crop "${width}x${height}+${x}+${y}" +repage \
    "$out/${dialog}-${language}.png"
  touch "$handshake/done"
  wait "$runner"
  echo "$out/${dialog}-${language}.png"
done
