#!/usr/bin/env bash
# Fails when a source includes a file by a path that climbs out of its folder ("../"): such an include
# compiles without the link to the other folder's library, so it would pass by the layers that the
# build enforces (cmake/Layers.cmake). A header of another folder is included as "folder/file.h".
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' '*.rc' '*.idl')
[ ${#files[@]} -gt 0 ] || exit 0
if bad=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<](\.\./|[^">]*/\.\./)' -- "${files[@]}"); then
  echo "check-includes: includes that climb out of their folder (include \"folder/file.h\" and link its library):"
  sed 's/^/  /' <<<"$bad"
  exit 1
fi
echo "check-includes: ${#files[@]} files include only by folder"
