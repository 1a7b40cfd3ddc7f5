#!/usr/bin/env bash
# Runs the main window's layout test at 96, 120, 144 and 192 DPI (or the DPIs given), each in a process
# of its own in the prefix BUILD_DIR/main-window-dpi/ (see scripts/run-at-dpis.sh), which the main
# window's screenshots at 150 % use too.
#   main_window_dpi_layout.sh BUILD_DIR ARCH [DPI...]
set -euo pipefail
build=$1 arch=$2
shift 2
exec "$(dirname "$0")/../../scripts/run-at-dpis.sh" "$build" "$arch" main-window-dpi app_window_test.exe 'MainWindowLayout.*' "$@"
