#!/usr/bin/env bash
# Checks that a DLL exports its contract under the plain (undecorated) names, as GetProcAddress asks,
# and nothing else (a DLL without marked exports would export every function it has).
#   check_exports.sh OBJDUMP DLL NAME...
set -euo pipefail
objdump=$1 dll=$2
shift 2
names=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on {print $NF}')
status=0
for want in "$@"; do
  if ! grep -qx "$want" <<<"$names"; then
    echo "missing export: $want"
    status=1
  fi
done
for name in $names; do
  if ! printf '%s\n' "$@" | grep -qx "$name"; then
    echo "export beyond the contract: $name"
    status=1
  fi
done
if grep -q '@' <<<"$names"; then
  echo "decorated exports:"; grep '@' <<<"$names"
  status=1
fi
echo "exports of $(basename "$dll"):" $names
exit $status
