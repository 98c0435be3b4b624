#!/usr/bin/env bash
# Browser tests of the front end against the development host; present once they exist.
set -euo pipefail
build=${1:-build}
if [ -f frontend/e2e/run.sh ]; then
  exec bash frontend/e2e/run.sh "$build"
fi
echo "no end-to-end tests yet"
