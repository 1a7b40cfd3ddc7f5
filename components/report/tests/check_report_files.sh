#!/usr/bin/env bash
# Checks, with the host's own tools, the files the component's Wine test left behind: every report
# is well-formed and valid against the schema, every PDF twin opens and names the SHA-256 of its
# report, the awkward text survives in both, and every outbox mail carries the report it names.
#   check_report_files.sh OUTPUT_FOLDER SCHEMA
set -euo pipefail
out=$1 schema=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

shopt -s nullglob
reports=("$out"/*.xml)
[ ${#reports[@]} -gt 0 ] || fail "no reports in $out"
for xml in "${reports[@]}"; do
  [ -f "$xml" ] || continue  # a folder of that name is one of the test's obstacles
  xmllint --noout --schema "$schema" "$xml" 2>/dev/null || fail "$xml is not valid against the schema"
  pdf=${xml%.xml}.pdf
  [ -f "$pdf" ] || continue
  info=$(pdfinfo "$pdf") || fail "$pdf does not open"
  grep -q '^Pages: *1$' <<<"$info" || fail "$pdf is not one page"
  grep -q '^PDF version: *1.4$' <<<"$info" || fail "$pdf is not PDF 1.4"
  digest=$(sha256sum "$xml" | cut -d' ' -f1)
  pdftotext "$pdf" - | grep -q "$digest" || fail "$pdf does not name the SHA-256 of $(basename "$xml")"
done

# The awkward text: in the XML as the vendor's value, on the certificate as text.
awkward="$out/awkward-text.txt"
[ -f "$awkward" ] || fail "the test left no awkward text"
python3 - "$out/Report 4C530001_2026.xml" "$awkward" <<'PY' || fail "awkward text lost in the XML"
import sys, xml.etree.ElementTree as ET
expected = open(sys.argv[2], encoding="utf-8").read()
root = ET.parse(sys.argv[1]).getroot()
vendors = [e.text or "" for e in root.iter("string") if e.get("name") == "vendor"]
assert vendors and all(v == expected for v in vendors), (vendors, expected)
PY
pdftotext "$out/Report 4C530001_2026.pdf" - | grep -qF "$(cat "$awkward")" || fail "awkward text lost in the PDF"

mails=("$out"/Outbox/*.eml)
[ ${#mails[@]} -gt 0 ] || fail "no mail in the outbox"
for eml in "${mails[@]}"; do
  python3 - "$eml" "$out" <<'PY' || fail "$eml is not a complete mail with its report"
import sys, email, email.policy, os
message = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
for header in ("From", "To", "Subject", "Date", "Message-ID"):
    assert message[header], header
assert message.get_content_type() == "multipart/mixed"
attachments = list(message.iter_attachments())
assert attachments
for attachment in attachments:
    name = attachment.get_filename()
    with open(os.path.join(sys.argv[2], name), "rb") as report:
        assert attachment.get_content() == report.read(), name
names = [a.get_filename() for a in attachments]
if names[0].endswith(".pdf") and os.path.exists(os.path.join(sys.argv[2], names[0][:-4] + ".xml")):
    assert names == [names[0], names[0][:-4] + ".xml"], names
PY
done
echo "report files: ${#reports[@]} reports and ${#mails[@]} mails check out"
