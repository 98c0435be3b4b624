#!/usr/bin/env bash
# `cmake --install` lays out the Linux build's identity: the launcher in bin/, a desktop entry
# named after the application's identifier that desktop-file-validate accepts, and the icons in
# the hicolor theme in their sizes.
set -euo pipefail
BUILD_DIR=${1:-build}
PREFIX=$(mktemp -d)
trap 'rm -rf "$PREFIX"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$BUILD_DIR" --prefix "$PREFIX" >/dev/null

# The identity is the application context's own.
context="$(dirname "$0")/../../src/app/app_context.hpp"
id=$(sed -n 's/.*kIdentifier = "\(.*\)";/\1/p' "$context")
name=$(sed -n 's/.*kProductName = "\(.*\)";/\1/p' "$context")
[ -n "$id" ] && [ -n "$name" ] || fail "no identity in $context"

[ -x "$PREFIX/bin/vexolauncher" ] || fail "bin/vexolauncher is not installed"
entry="$PREFIX/share/applications/$id.desktop"
[ -f "$entry" ] || fail "no desktop entry $id.desktop"
desktop-file-validate "$entry" || fail "desktop-file-validate refuses $entry"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Name)" = "$name" ] || fail "Name=$(key Name)"
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon)"
[ "$(key StartupWMClass)" = "$id" ] || fail "StartupWMClass=$(key StartupWMClass)"
[ "$(key Categories)" = "Game;" ] || fail "Categories=$(key Categories)"
[ "$(key Exec)" = "\"$PREFIX/bin/vexolauncher\"" ] || fail "Exec=$(key Exec)"

for size in 32 128 256; do
  icon="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  # Width and height from the PNG header.
  read -r w h < <(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print(*struct.unpack(">II", d[16:24]))' "$icon")
  [ "$w $h" = "$size $size" ] || fail "the ${size}x${size} icon is ${w}x${h}"
done
echo "install layout: ok"
