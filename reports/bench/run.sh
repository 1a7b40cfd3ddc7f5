#!/usr/bin/env bash
# Builds the combined-file benchmark and runs it under Wine in a folder of the build tree (the file grows
# to 256 MiB unless PERIMO_BENCH_MIB says otherwise), then prints its figures.
#   reports/bench/run.sh [win64|win32]
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-win64}
mib=${PERIMO_BENCH_MIB:-256}
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target combined_file_bench -j4 >/dev/null
build=$PWD/build/$preset
folder="$build/bench/reports"
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
bash scripts/wine-run.sh --build "$build" --arch "$preset" -- "$build/bin/combined_file_bench.exe" "Z:${folder//\//\\}" "$mib"
