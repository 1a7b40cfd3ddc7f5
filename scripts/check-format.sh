#!/usr/bin/env bash
# Fails when a C or C++ file of the project is not in the committed clang-format layout (.clang-format).
# The version is pinned: another clang-format may lay out the same code differently. With --fix, it
# reformats the files instead.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "check-format: $formatter is missing (scripts/setup.sh installs it)"; exit 1; }

mapfile -t files < <(git ls-files -- '*.c' '*.cpp' '*.h' ':!:**/golden/**')
[ ${#files[@]} -gt 0 ] || exit 0
if [ "${1:-}" = "--fix" ]; then
  "$formatter" -i "${files[@]}"
  exit 0
fi
bad=()
for file in "${files[@]}"; do
  [ -f "$file" ] || continue
  if ! "$formatter" --dry-run --Werror "$file" >/dev/null 2>&1; then bad+=("$file"); fi
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: not in the project's layout (run: bash scripts/check-format.sh --fix):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "check-format: ${#files[@]} files in the project's layout"
