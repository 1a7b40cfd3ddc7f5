#!/usr/bin/env bash
# Checks, with the host's own tools, the files the report tests left: every XML file is well-formed
# (but those a folder's damaged-on-purpose.txt names); the report component's files are valid against
# its schema; every "*.expect" file lists texts that its PDF (or XML) twin must show, one a line, and
# texts after "!" that it must not.
#   check_report_files.sh OUTPUT_FOLDER SCHEMA
set -euo pipefail
out=$1 schema=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -d "$out" ] || fail "no test output in $out"

checked=0
while IFS= read -r -d '' xml; do
  folder=$(dirname "$xml")
  if [ -f "$folder/damaged-on-purpose.txt" ] && grep -qxF "$(basename "$xml")" "$folder/damaged-on-purpose.txt"; then
    continue
  fi
  xmllint --noout "$xml" 2>/dev/null || fail "$xml is not well-formed XML"
  case "$xml" in
    */component-real/*) xmllint --noout --schema "$schema" "$xml" 2>/dev/null || fail "$xml is not valid against the schema" ;;
  esac
  checked=$((checked + 1))
done < <(find "$out" -name '*.xml' -type f -print0)
[ "$checked" -gt 0 ] || fail "no XML files in $out"

while IFS= read -r -d '' expect; do
  file=${expect%.expect}
  [ -f "$file" ] || fail "$file is missing"
  case "$file" in
    *.pdf) text=$(pdftotext "$file" -) || fail "$file does not open" ;;
    *) text=$(cat "$file") ;;
  esac
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    if [ "${line:0:1}" = "!" ]; then
      ! grep -qF -- "${line:1}" <<<"$text" || fail "$file shows \"${line:1}\""
    else
      grep -qF -- "$line" <<<"$text" || fail "$file does not show \"$line\""
    fi
  done < "$expect"
done < <(find "$out" -name '*.expect' -type f -print0)
echo "checked $checked XML files"
