#!/usr/bin/env bash
# Builds the demo benchmark and runs it under Wine on image sticks in the build tree (32 sticks of
# 64 MiB unless PERIMO_BENCH_STICKS / PERIMO_BENCH_MIB say otherwise; method 101, one verified pass),
# then prints its figures.
#   demo/bench/run.sh [win64|win32]
set -euo pipefail
cd "$(dirname "$0")/../.."
preset=${1:-win64}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target demo_bench PerimoDemo -j 6 >/dev/null
build=$PWD/build/$preset
# The images lie in memory when the machine has a memory file system, so that the figures measure the
# program and not the host disk's moods.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then folder=$(mktemp -d /dev/shm/perimo-demo-bench.XXXXXX); else folder="$build/bench/demo-sticks"; fi
mkdir -p "$folder"
trap 'rm -rf "$folder"' EXIT
# The processors' time while it ran, from the kernel's counters: a virtual machine whose host takes
# its processors ("steal") measures a slower program than it is.
before=$(head -1 /proc/stat)
bash scripts/wine-run.sh --build "$build" --arch "$preset" --display -- "$build/bin/demo_bench.exe" \
  "Z:${folder//\//\\}" "${PERIMO_BENCH_STICKS:-32}" "${PERIMO_BENCH_MIB:-64}" "${PERIMO_BENCH_METHOD:-101}"
after=$(head -1 /proc/stat)
read -r -a b <<<"${before#cpu }"
read -r -a a <<<"${after#cpu }"
total=0
for i in "${!a[@]}"; do total=$((total + a[i] - b[i])); done
if [ "$total" -gt 0 ]; then
  echo "processors during the run: busy $(( (a[0] + a[2] - b[0] - b[2]) * 100 / total ))%," \
    "taken by the host $(( (a[7] - b[7]) * 100 / total ))%, of $(nproc)"
fi
