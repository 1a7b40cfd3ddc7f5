#!/usr/bin/env bash
# Checks that the engine DLL exports its contract under the plain (undecorated) names.
#   check_exports.sh OBJDUMP DLL
set -euo pipefail
objdump=$1 dll=$2
names=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF == 0 {on=0} on {print $NF}')
status=0
for want in TVRCreateFile TVRGetNrOfRounds TVRRMShred TVRShredTarget TVRSetPassObserver; do
  if ! grep -qx "$want" <<<"$names"; then
    echo "missing export: $want"
    status=1
  fi
done
if grep -q '@' <<<"$names"; then
  echo "decorated exports:"; grep '@' <<<"$names"
  status=1
fi
echo "exports of $(basename "$dll"):" $names
exit $status
