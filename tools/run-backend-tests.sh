#!/usr/bin/env bash
# Runs the back end's tests, then the black-box scripts against the development host. Window
# tests need a display, so everything runs under Xvfb when there is none.
set -euo pipefail
build=${1:-build}
if [ -z "${DISPLAY:-}" ] && [ -z "${VEXO_UNDER_XVFB:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
  VEXO_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@"
fi
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
status=0
for script in tests/blackbox/*.sh; do
  [ "$(basename "$script")" = lib.sh ] && continue
  echo "== $script"
  bash "$script" "$build" || status=1
done
exit $status
