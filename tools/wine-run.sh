#!/usr/bin/env bash
# Runs one Windows test program under wine, as ctest's emulator.
#
# Each program gets a wine prefix of its own under $VEXO_WINE_ROOT: the tests point the roaming
# application-data folder (a registry value) at their own folders, and the registry is shared by
# every program of a prefix.
#
# The program's output goes through a file, not straight to ctest: the services wine starts
# with a prefix inherit the output handles and outlive the program, and ctest would wait for
# them to close their end of its pipe. The file is printed however the run ends.
#
# With VEXO_GTEST_PROGRAM=1 the program is a GoogleTest program, and the run passes only when
# it ran every test it defines to the end: an exit part-way (status 0 or not) fails it.
# VEXO_WINE_TIME_LIMIT (seconds, default 540, below ctest's own) ends a hung program, and so
# does a TERM or INT sent to this script; either way its output so far is printed.
set -uo pipefail

program=$1
shift
root=${VEXO_WINE_ROOT:?VEXO_WINE_ROOT names the folder of the wine prefixes}
limit=${VEXO_WINE_TIME_LIMIT:-540}
name=$(basename "$program" .exe)
export WINEPREFIX="$root/$name"
# No debugger on a crash: it would end the program with status 0, a crash would pass.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" DISPLAY=

mkdir -p "$root"
output=$(mktemp "$root/$name.XXXXXX.log")
report=$(mktemp "$root/$name.XXXXXX.xml")
listing=$(mktemp "$root/$name.XXXXXX.list")
trap 'rm -f "$output" "$report" "$listing"' EXIT

say() { echo "wine-run: $name: $*"; }

# Runs wine with the given arguments into $output, within the time limit; answers its status,
# 124 when it was ended.
runner=""
stopped=""
stop() {
  stopped=1
  [ -n "$runner" ] && kill -TERM "$runner" 2>/dev/null
}
trap stop TERM INT
run_wine() {
  timeout --kill-after=10 "$limit" wine "$program" "$@" </dev/null >"$output" 2>&1 &
  runner=$!
  local status
  wait "$runner"
  status=$?
  # A trapped signal ends the first wait early; the second waits for the program's end.
  while kill -0 "$runner" 2>/dev/null; do wait "$runner"; status=$?; done
  runner=""
  if [ -n "$stopped" ]; then status=124; fi
  return $status
}

# Whatever is left in the prefix after a hang (children, services) goes with it: the prefix is
# this program's alone.
hung() {
  wineserver -k 2>/dev/null
  cat "$output"
  if [ -n "$stopped" ]; then say "stopped from outside before it ended; its output so far is above"
  else say "did not end within $limit s; its output so far is above"; fi
  exit 1
}

if [ "${VEXO_GTEST_PROGRAM:-}" != 1 ]; then
  run_wine "$@"
  status=$?
  [ $status -eq 124 ] && hung
  cat "$output"
  exit $status
fi

# The tests it defines, whatever filter the environment sets; disabled ones are not run.
run_wine --gtest_list_tests --gtest_filter='*'
status=$?
[ $status -eq 124 ] && hung
if [ $status -ne 0 ]; then
  cat "$output"
  say "listing its tests failed with status $status"
  exit 1
fi
cp "$output" "$listing"
# A suite line ends in "."; its tests follow, indented.
defined=$(awk '/^[^ ]/ { off = ($0 ~ /^DISABLED_/) } /^  [^ ]/ { if (!off && $1 !~ /^DISABLED_/) n++ } END { print n + 0 }' "$listing")

# The report is written only once every test has run: a program that ends early leaves none.
run_wine "$@" --gtest_output="xml:Z:$report"
status=$?
[ $status -eq 124 ] && hung
cat "$output"
if [ $status -ne 0 ]; then exit $status; fi
if [ ! -s "$report" ]; then
  say "ended with status 0 before its last test (it wrote no report)"
  exit 1
fi
ran=$(grep -c '<testcase [^>]*status="run"' "$report" || true)
if [ "$ran" -ne "$defined" ]; then
  say "ran $ran of the $defined tests it defines"
  exit 1
fi
say "ran all $ran tests"
exit 0
