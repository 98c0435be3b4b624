#!/usr/bin/env bash
# Runs the back end's tests; window tests need a display, so they run under Xvfb.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  exec xvfb-run -a -s "-screen 0 1280x800x24" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
fi
exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
