#!/usr/bin/env bash
# Erases many image sticks at once with the engine DLL and sets each case beside a plain write and
# read-back of the same files by as many threads, in the same sitting. Every case runs in a process of
# its own (its peak working set, threads and processor time are its own), PERIMO_FLEET_ROUNDS times
# (3), interleaved; the table gives medians. The images lie in memory when the machine has a memory
# file system, so that the figures measure the engine and not the host disk.
#   components/engine/bench/fleet.sh [win64|win32]
# PERIMO_FLEET_STICKS ("1 8 32"), PERIMO_FLEET_METHODS ("101 100 3"), PERIMO_FLEET_MIB (256) choose the
# cases; PERIMO_FLEET_ENGINES ("label=path.dll ...") compares other builds of the engine (a copy of an
# earlier one, say) with this tree's, which is always measured as "this".
set -euo pipefail
cd "$(dirname "$0")/../../.."
preset=${1:-win64}
rounds=${PERIMO_FLEET_ROUNDS:-3}
mib=${PERIMO_FLEET_MIB:-256}
bash scripts/setup.sh
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" --target fleet_bench TVRVelmorad -j 6 >/dev/null
build=$PWD/build/$preset
winpath() { local p; p=$(readlink -f "$1"); echo "Z:${p//\//\\}"; }
read -r -a engines <<<"${PERIMO_FLEET_ENGINES:-this=$build/bin/TVRVelmorad.dll}"
if [ -d /dev/shm ] && [ -w /dev/shm ]; then folder=$(mktemp -d /dev/shm/perimo-fleet.XXXXXX); else folder=$(mktemp -d "$build/bench/fleet.XXXXXX"); fi
trap 'rm -rf "$folder"' EXIT
# Wine now and then fails to start a program on a loaded machine: such a run is tried again.
run() {
  local out=""
  for attempt in 1 2 3; do
    out=$(bash scripts/wine-run.sh --build "$build" --arch "$preset" -- "$build/bin/fleet_bench.exe" "$@" 2>&1 || true)
    case $out in span*) break ;; esac
  done
  echo "$out"
}
# One figure out of a result line: span, failed, ws, threads, cpu.
field() {
  case $2 in
    span) sed -n 's/^span \([0-9.]*\) s.*/\1/p' <<<"$1" ;;
    failed) sed -n 's/.*failed \([0-9]*\) of.*/\1/p' <<<"$1" ;;
    ws) sed -n 's/.*peak working set \([0-9.]*\) MB.*/\1/p' <<<"$1" ;;
    threads) sed -n 's/.*most threads \([0-9]*\),.*/\1/p' <<<"$1" ;;
    cpu) sed -n 's/.*processor time \([0-9.]*\) s.*/\1/p' <<<"$1" ;;
  esac
}
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{v[NR]=$1} END {if (NR == 0) print "-"; else if (NR % 2) print v[(NR+1)/2]; else printf "%.3f\n", (v[NR/2]+v[NR/2+1])/2}'; }
log="$build/bench/fleet-$(date -u +%Y%m%dT%H%M%S).log"
mkdir -p "$build/bench"
echo "$(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg); sticks of $mib MiB in $folder; $rounds rounds; raw lines in $log"
printf '%-7s %-6s %-8s %9s %7s %9s %8s %8s %7s\n' sticks method engine "span s" ratio "peak MB" threads "cpu s" failed
for n in ${PERIMO_FLEET_STICKS:-1 8 32}; do
  rm -f "$folder"/stick-*.img
  for ((i = 0; i < n; i++)); do fallocate -l "${mib}M" "$folder/stick-$i.img" 2>/dev/null || head -c "${mib}M" /dev/zero >"$folder/stick-$i.img"; done
  declare -A lines=()
  for ((r = 0; r < rounds; r++)); do
    line=$(run plain "$(winpath "$folder")" "$n"); echo "$n plain r$r: $line" >>"$log"; lines[plain]+="$line"$'\n'
    for m in ${PERIMO_FLEET_METHODS:-101 100 3}; do
      for e in "${engines[@]}"; do
        line=$(run engine "$(winpath "$folder")" "$n" "$m" "$(winpath "${e#*=}")"); echo "$n $m ${e%%=*} r$r: $line" >>"$log"
        lines["$m ${e%%=*}"]+="$line"$'\n'
      done
    done
  done
  stat() { local key=$1 f=$2 v=""; while IFS= read -r l; do [ -n "$l" ] && v+="$(field "$l" "$f") "; done <<<"${lines[$key]}"; median <<<"$v"; }
  plain=$(stat plain span)
  printf '%-7s %-6s %-8s %9s %7s %9s %8s %8s %7s\n' "$n" "-" plain "$plain" 1.00 "$(stat plain ws)" "$(stat plain threads)" "$(stat plain cpu)" "$(stat plain failed)"
  for m in ${PERIMO_FLEET_METHODS:-101 100 3}; do
    for e in "${engines[@]}"; do
      key="$m ${e%%=*}"
      span=$(stat "$key" span)
      ratio=$(awk -v a="$span" -v b="$plain" 'BEGIN { if (b > 0 && a != "-") printf "%.2f", a / b; else print "-" }')
      printf '%-7s %-6s %-8s %9s %7s %9s %8s %8s %7s\n' "$n" "$m" "${e%%=*}" "$span" "$ratio" "$(stat "$key" ws)" "$(stat "$key" threads)" "$(stat "$key" cpu)" "$(stat "$key" failed)"
    done
  done
  unset lines
done
