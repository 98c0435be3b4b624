#!/usr/bin/env bash
# Builds the smoke program for Windows x64 against the prefix of install-deps-windows.sh, starts
# a native HTTP server on 127.0.0.1 and runs the program under a private, headless wine against
# it. Prints what wine's start costs per program.
#   bash tools/windows-smoke/run.sh [build dir, default build-windows]
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
OUT=$(mkdir -p "${1:-$REPO/build-windows}/smoke" && cd "${1:-$REPO/build-windows}/smoke" && pwd)
PREFIX=${VEXO_WINDOWS_DEPS:-$(bash "$REPO/tools/install-deps-windows.sh" --prefix)}
HOST=x86_64-w64-mingw32

flags=$(PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH= pkg-config --static --cflags --libs \
  libcurl libarchive libcrypto libbrotlienc libbrotlidec zlib)
# shellcheck disable=SC2086
$HOST-g++-posix -std=c++23 -O2 -Wall -static "$REPO/tools/windows-smoke/smoke.cpp" -o "$OUT/smoke.exe" $flags
# shellcheck disable=SC2086
g++ -std=c++23 -O2 "$REPO/tools/windows-smoke/server.cpp" -o "$OUT/server" $(pkg-config --cflags --libs cpp-httplib)

# The Windows platform layer's tests, with the recorder they start beside them. Built here until
# the project's own Windows configuration builds them.
pc() { PKG_CONFIG_LIBDIR=$PREFIX/lib/pkgconfig PKG_CONFIG_PATH= pkg-config --static "$@"; }
$HOST-g++-posix -std=c++23 -O2 -municode -static "$REPO/tests/platform/windows/record_args.cpp" -o "$OUT/record_args.exe"
sources=("$REPO/src/platform/game_target.cpp")
for f in system_text command_line process folders secret_store file_manager game_target; do
  sources+=("$REPO/src/platform/windows/$f.cpp")
done
# shellcheck disable=SC2046
$HOST-g++-posix -std=c++23 -O2 -Wall -Wextra -Wno-missing-field-initializers -static -I"$REPO/src" \
  $(pc --cflags libcrypto) -I"$PREFIX/include" "${sources[@]}" \
  "$REPO/tests/platform/windows/command_line_test.cpp" "$REPO/tests/platform/windows/platform_test.cpp" \
  -o "$OUT/platform_tests.exe" -L"$PREFIX/lib" -lgtest_main -lgtest $(pc --libs libcrypto) \
  -lshell32 -lole32 -luuid -lcrypt32

export WINEPREFIX=$OUT/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  started=$(date +%s.%N)
  wineboot -i >/dev/null 2>&1
  wineserver -w
  echo "wine prefix made in $(echo "$(date +%s.%N) - $started" | bc) s"
fi

coproc SERVER { exec "$OUT/server"; }
trap 'kill "$SERVER_PID" 2>/dev/null || true; wineserver -k 2>/dev/null || true' EXIT
read -r port <&"${SERVER[0]}"

# Each start, with wine's server already up as it is during a test run.
# Its own output goes nowhere: it outlives this script's pipe otherwise.
wineserver -p 60 </dev/null >/dev/null 2>&1
wine "$OUT/smoke.exe"
started=$(date +%s.%N)
for _ in 1 2 3 4 5; do wine "$OUT/smoke.exe"; done
echo "wine start per program: $(echo "scale=3; ($(date +%s.%N) - $started) / 5" | bc) s"

wine "$OUT/smoke.exe" "http://127.0.0.1:$port/hello" | tee "$OUT/smoke.log"
grep -q "fetch: ok: h*hhh from the native side" "$OUT/smoke.log"
echo "smoke check passed"

wine "$OUT/platform_tests.exe" --gtest_brief=1
