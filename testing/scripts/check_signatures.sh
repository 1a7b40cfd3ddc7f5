#!/usr/bin/env bash
# Checks, with the auditor's own tools (openssl, poppler's pdfsig), the signed files the Wine tests
# left below OUTPUT_FOLDER:
# - every "<report>.p7s" verifies against its report and the station certificate of its folder
#   ("* station *.cer": the current one, or one kept for a replaced key) that is its signer, and one
#   changed byte of the report breaks it;
# - every PDF with an embedded signature is "Signature is Valid" for pdfsig, its signature verifies
#   with openssl over the signed byte ranges against the same certificate, and one changed byte in the
#   signed range breaks it;
# - a report that says it is unsigned has no signature beside it.
#   check_signatures.sh OUTPUT_FOLDER MINIMUM_SIGNED_FILES
set -euo pipefail
out=$1 minimum=${2:-1}
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -d "$out" ] || fail "no test output in $out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fingerprint() { openssl x509 -noout -fingerprint -sha256 "$@" | cut -d= -f2; }

# The station certificate beside $1 that is the signer of the DER signature $2.
certificate_of() {
  local folder signer cer
  folder=$(dirname "$1")
  openssl pkcs7 -inform DER -in "$2" -print_certs -out "$work/signer.pem" 2>/dev/null || fail "$2 holds no certificate"
  signer=$(fingerprint -in "$work/signer.pem")
  while IFS= read -r -d '' cer; do
    if [ "$(fingerprint -in "$cer")" = "$signer" ]; then
      echo "$cer"
      return
    fi
  done < <(find "$folder" -maxdepth 1 -name '* station *.cer' -print0)
  fail "no station certificate beside $1 is its signer"
}

# Flips one byte of a copy of $1 at offset $2 into $3.
damaged_copy() {
  cp "$1" "$3"
  local byte
  byte=$(od -An -tu1 -j "$2" -N1 "$3" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte ^ 1) & 255)))" | dd of="$3" bs=1 seek="$2" conv=notrunc status=none
}

checked=0
while IFS= read -r -d '' p7s; do
  report=${p7s%.p7s}
  [ -f "$report" ] || fail "$p7s has no report beside it"
  cer=$(certificate_of "$report" "$p7s")
  openssl cms -verify -binary -inform DER -in "$p7s" -content "$report" -CAfile "$cer" -out /dev/null 2>"$work/err" ||
    fail "$p7s does not verify: $(cat "$work/err")"
  size=$(stat -c %s "$report")
  damaged_copy "$report" $((size / 2)) "$work/damaged"
  if openssl cms -verify -binary -inform DER -in "$p7s" -content "$work/damaged" -CAfile "$cer" -out /dev/null 2>/dev/null; then
    fail "$p7s still verifies with a byte of $report changed"
  fi
  checked=$((checked + 1))
done < <(find "$out" -name '*.p7s' -type f -print0)

while IFS= read -r -d '' xml; do
  if grep -q 'state="unsigned"\|signature="unsigned"' "$xml"; then
    [ ! -e "$xml.p7s" ] || fail "$xml says it is unsigned but has a signature"
  fi
done < <(find "$out" -name '*.xml' -type f -print0)

while IFS= read -r -d '' pdf; do
  grep -aq '/ByteRange' "$pdf" || continue
  pdfsig "$pdf" >"$work/pdfsig" 2>&1 || true
  grep -q 'Signature Validation: Signature is Valid' "$work/pdfsig" || fail "$pdf: $(cat "$work/pdfsig")"
  grep -q 'Total document signed' "$work/pdfsig" || fail "$pdf: the signature does not cover the whole file"
  # The same signature by openssl: the signed ranges as content, the certificate of the folder.
  read -r a b c d < <(grep -ao '/ByteRange *\[ *[0-9]* *[0-9]* *[0-9]* *[0-9]* *\]' "$pdf" | tail -n 1 | tr -dc '0-9 \n' | xargs)
  bytes() { dd if="$pdf" iflag=skip_bytes,count_bytes skip="$1" count="$2" status=none; }
  { bytes 0 "$b"; bytes "$c" "$d"; } >"$work/content"
  bytes $((b + 1)) $((c - b - 2)) | xxd -r -p >"$work/signature.der"
  cer=$(certificate_of "$pdf" "$work/signature.der")
  openssl cms -verify -binary -inform DER -in "$work/signature.der" -content "$work/content" -CAfile "$cer" \
    -out /dev/null 2>"$work/err" || fail "$pdf: its signature does not verify with openssl: $(cat "$work/err")"
  damaged_copy "$pdf" $((b / 2)) "$work/damaged.pdf"
  pdfsig "$work/damaged.pdf" >"$work/pdfsig" 2>&1 || true
  if grep -q 'Signature is Valid' "$work/pdfsig"; then fail "$pdf is still valid with a byte changed"; fi
  checked=$((checked + 1))
done < <(find "$out" -name '*.pdf' -type f -print0)

[ "$checked" -ge "$minimum" ] || fail "only $checked signed files in $out (at least $minimum expected)"
echo "checked $checked signed files"
