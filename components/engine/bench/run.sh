#!/usr/bin/env bash
# Builds the engine benchmark and runs it under Wine on an image file in the build tree (1 GiB unless
# PERIMO_BENCH_MIB says otherwise), then prints its figures. PERIMO_BENCH_CHUNK_KIB tries another chunk
# size for the engine.
#   components/engine/bench/run.sh [win64|win32]
set -euo pipefail
cd "$(dirname "$0")/../../.."
preset=${1:-win64}
mib=${PERIMO_BENCH_MIB:-1024}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target engine_bench -j8 >/dev/null
build=$PWD/build/$preset
mkdir -p "$build/bench"
image="$build/bench/engine-bench.img"
trap 'rm -f "$image"' EXIT
bash scripts/wine-run.sh --build "$build" --arch "$preset" -- "$build/bin/engine_bench.exe" "Z:${image//\//\\}" "$mib" ${PERIMO_BENCH_CHUNK_KIB:-}
