#!/usr/bin/env bash
# Renders the certificates that reports_test leaves (OutcomeReportTest.CertificatesNameWhoTheMedia...)
# into docs/screenshots: an erased and an aborted erasure, with the program in English and in German.
#   reports/tests/certificate_screenshots.sh [BUILD_DIR]   (default build/win64, after ctest -R reports_)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/win64}
source=$build/reports/tests/test-output/component-tests/component-real/OutcomeReportTest.CertificatesNameWhoTheMediaAndTheSanitisation
for language in ENU DEU; do
  prefix=$([ "$language" = ENU ] && echo en || echo de)
  for outcome in erased aborted; do
    pdf=$(find "$source/$language-$outcome" -name '*.pdf' -print -quit)
    [ -n "$pdf" ] || { echo "no certificate in $source/$language-$outcome: run ctest -R reports_ first" >&2; exit 1; }
    pdftoppm -png -r 80 -singlefile "$pdf" "$root/docs/screenshots/$prefix-$outcome-certificate"
  done
done
