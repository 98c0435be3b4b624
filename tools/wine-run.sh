#!/usr/bin/env bash
# Runs one Windows test program under wine, as ctest's emulator.
#
# Each program gets a wine prefix of its own under $VEXO_WINE_ROOT: the tests point the roaming
# application-data folder (a registry value) at their own folders, and the registry is shared by
# every program of a prefix.
#
# The program's output goes through a file, not straight to ctest: the services wine starts
# with a prefix inherit the output handles and outlive the program, and ctest would wait for
# them to close their end of its pipe.
set -uo pipefail

program=$1
root=${VEXO_WINE_ROOT:?VEXO_WINE_ROOT names the folder of the wine prefixes}
name=$(basename "$program" .exe)
export WINEPREFIX="$root/$name"
# No debugger on a crash: it would end the program with status 0, a crash would pass.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d" DISPLAY=

mkdir -p "$root"
output=$(mktemp "$root/$name.XXXXXX.log")
trap 'rm -f "$output"' EXIT

wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
exit $status
