#!/usr/bin/env bash
# The Windows test run's own checks (tools/wine-run.sh): a program that ends early or runs fewer
# tests than it defines fails, and a hung program is ended with its output shown.
#   wine_run_test.sh <wine-run.sh> <early_exit.exe> <hang.exe>
set -uo pipefail
wine_run=$1 early=$2 hang=$3
export VEXO_WINE_ROOT=${VEXO_WINE_ROOT:?}
export VEXO_GTEST_PROGRAM=1
failures=0
check() {  # check <label> <expected text> <status> <output>
  if [ "$3" -eq 0 ] || ! grep -qF -- "$2" <<<"$4"; then
    echo "FAILED: $1 (status $3): expected a failure saying: $2"
    echo "$4" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $1"
  fi
}

out=$(bash "$wine_run" "$early" 2>&1); status=$?
check "an exit with status 0 part-way fails" "before its last test" $status "$out"

out=$(GTEST_FILTER=EarlyExit.First bash "$wine_run" "$early" 2>&1); status=$?
check "a run of fewer tests than defined fails" "ran 1 of the 3 tests" $status "$out"

# Stopped from outside once it has spoken: its words are shown. The limit only ends a wine that
# never starts the program, well before ctest would; it decides nothing when the program speaks.
log=$(mktemp)
spoke=$(mktemp -u)
HARNESS_SPOKE="Z:$spoke" VEXO_WINE_TIME_LIMIT=120 bash "$wine_run" "$hang" >"$log" 2>&1 &
runner=$!
until [ -e "$spoke" ]; do
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.2
done
rm -f "$spoke"
kill -TERM "$runner"
wait "$runner"; status=$?
out=$(cat "$log"); rm -f "$log"
check "a stopped program's output is shown" "hello from the hung program" $status "$out"
check "a stopped program says so" "stopped from outside" $status "$out"

# A limit this short may end wine while it still sets up the prefix, so that prefix is a fresh
# one of this check's own, never the one the other runs use.
limited=$VEXO_WINE_ROOT/time-limit-check
rm -rf "$limited"
out=$(VEXO_WINE_ROOT=$limited VEXO_WINE_TIME_LIMIT=1 bash "$wine_run" "$hang" 2>&1); status=$?
check "a program past the time limit is ended" "did not end within 1 s" $status "$out"

[ $failures -eq 0 ]
