#!/usr/bin/env bash
# Runs the dialogs' layout test at 96, 120, 144 and 192 DPI (or the DPIs given), each in a process of
# its own in the prefix BUILD_DIR/dpi-layout/ (see scripts/run-at-dpis.sh).
#   dpi_layout.sh BUILD_DIR ARCH [DPI...]
set -euo pipefail
build=$1 arch=$2
shift 2
exec "$(dirname "$0")/../../../scripts/run-at-dpis.sh" "$build" "$arch" dpi-layout ui_dialogs_test.exe 'DialogLayout.*' "$@"
