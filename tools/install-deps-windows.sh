#!/usr/bin/env bash
# Installs the Windows x64 cross toolchain and wine from Debian, then builds the libraries the
# back end links (curl on Schannel, libarchive, brotli, OpenSSL's libcrypto, googletest) from
# Debian's own source packages, static, into a prefix outside the clone. The prefix is keyed by
# the source versions and this recipe, so a second run on the same machine reuses it.
#
#   bash tools/install-deps-windows.sh          installs and builds what is missing
#   bash tools/install-deps-windows.sh --prefix prints the prefix (after building it)
set -euo pipefail

# Raise when a build step below changes, so that old prefixes are not reused.
RECIPE=2
ROOT=${VEXO_WINDOWS_DEPS_ROOT:-/var/cache/vexo-windows-deps}
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
log() { echo "install-deps-windows: $*" >&2; }

# --- Debian packages ------------------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  # wine64 alone runs 64-bit console programs; no recommends, so no desktop comes with it.
  wine wine64 libwine
  dpkg-dev cmake ninja-build pkg-config perl make
  nlohmann-json3-dev googletest
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  log "installing: ${missing[*]}"
  $sudo apt-get update -qq >&2
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# apt-get source needs source lines; ours go in a file of their own beside the system's.
if ! grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  log "adding Debian source lines"
  $sudo tee /etc/apt/sources.list.d/vexo-deb-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $sudo apt-get update -qq >&2
fi

# --- The sources ----------------------------------------------------------------------------
# The newest version the mirror actually serves; downloads are kept under $ROOT/src, so a
# second run fetches nothing.
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
sources=(curl libarchive brotli openssl cpp-httplib)
$sudo mkdir -p "$ROOT/src"
[ -n "$sudo" ] && $sudo chown "$(id -u):$(id -g)" "$ROOT" "$ROOT/src"
declare -A dsc
fetch() {
  local s=$1 v
  for v in $(apt-cache showsrc --only-source "$s" | awk '/^Version:/{print $2}' | sort -rV); do
    local dir=$ROOT/src/$s/$v
    if [ -f "$dir/.fetched" ]; then dsc[$s]=$(ls "$dir"/*.dsc); return; fi
    [ -f "$dir/.missing" ] && continue
    mkdir -p "$dir"
    if (cd "$dir" && apt-get source -qq --download-only --only-source "$s=$v" >/dev/null 2>&1); then
      touch "$dir/.fetched"
      dsc[$s]=$(ls "$dir"/*.dsc)
      return
    fi
    # Kept as a marker: this mirror lacks the version, the next run goes straight on.
    rm -f "$dir"/*; touch "$dir/.missing"
  done
  log "cannot fetch the source package $s"
  exit 1
}
for s in "${sources[@]}"; do fetch "$s"; done

compiler=$($HOST-gcc-posix -dumpfullversion)
zlib_version=$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
key=$( {
  echo "recipe $RECIPE gcc $compiler zlib $zlib_version googletest $gtest_version"
  for s in "${sources[@]}"; do basename "${dsc[$s]}"; done
  cat "$REPO/cmake/toolchain-mingw-w64.cmake"
  for f in "$REPO"/cmake/windows-seed-*.cmake; do if [ -f "$f" ]; then cat "$f"; fi; done
} | sha256sum | cut -c1-16)
PREFIX=$ROOT/$key

done_with() {
  [ "${1:-}" = "--prefix" ] && echo "$PREFIX"
  exit 0
}
[ -f "$PREFIX/.complete" ] && done_with "${1:-}"

started=$SECONDS
WORK=$ROOT/build-$key
rm -rf "$PREFIX" "$WORK"
mkdir -p "$PREFIX"/{include,lib/pkgconfig,share/cmake} "$WORK"
cd "$WORK"
for s in "${sources[@]}"; do
  dpkg-source -x -q "${dsc[$s]}" "$WORK/$s" >/dev/null 2>&1 || { log "cannot unpack ${dsc[$s]}"; exit 1; }
done

TOOLCHAIN=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw-w64.cmake"
  -DVEXO_WINDOWS_DEPS="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-O2 -DCMAKE_C_COMPILER_LAUNCHER= -Wno-dev)
# The check results of a configure on this toolchain, kept in the clone: each check compiles
# a program against windows.h, which is what makes these configures slow.
# VEXO_WRITE_SEEDS=1 configures without them and writes them anew from the results.
seed() {
  local file=$REPO/cmake/windows-seed-$1.cmake
  [ -z "${VEXO_WRITE_SEEDS:-}" ] && [ -f "$file" ] && echo "-C$file"
  return 0
}
write_seed() {
  local name=$1 cache=$WORK/$1/out/CMakeCache.txt
  {
    echo "# Check results of $name's configure for $HOST with this toolchain; written by"
    echo "# VEXO_WRITE_SEEDS=1 bash tools/install-deps-windows.sh. Results about the libraries it"
    echo "# links are left out: those are looked up each time."
    grep -E '^(HAVE_|SIZEOF_|SAFE_TO_|HAVE_SIZEOF_)[A-Za-z0-9_]*:INTERNAL=' "$cache" |
      grep -viE 'ZLIB|LIBZ|BROTLI|BCRYPT|OPENSSL|SSL|GTEST' |
      sed -E 's/^([^:]*):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/' | sort
  } >"$REPO/cmake/windows-seed-$name.cmake"
}
# Each step logs to its own file, shown only when it fails.
step() {
  local name=$1; shift
  if ! "$@" >"$WORK/$name.log" 2>&1; then
    log "$name failed:"; tail -40 "$WORK/$name.log" >&2
    return 1
  fi
}

# --- Headers and Debian's own mingw zlib -------------------------------------------------
cp -r /usr/include/nlohmann "$PREFIX/include/"
cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
cp "$WORK/cpp-httplib/httplib.h" "$PREFIX/include/"
cat >"$PREFIX/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$PREFIX
Name: cpp-httplib
Description: header-only HTTP server and client
Version: ${dsc[cpp-httplib]##*_}
Cflags: -I\${prefix}/include
Libs: -lws2_32
PC
cp /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$PREFIX/include/"
cp /usr/$HOST/lib/libz.a "$PREFIX/lib/"
cat >"$PREFIX/lib/pkgconfig/zlib.pc" <<PC
prefix=$PREFIX
Name: zlib
Description: zlib compression library
Version: $zlib_version
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lz
PC

# --- The builds ---------------------------------------------------------------------------
build_brotli() {
  step brotli-configure cmake -S brotli -B brotli/out "${TOOLCHAIN[@]}" -DBROTLI_DISABLE_TESTS=ON &&
  step brotli-build cmake --build brotli/out -j "$JOBS" &&
  step brotli-install cmake --install brotli/out || return 1
  # This brotli always builds both kinds and suffixes the static ones; its .pc files name the
  # plain names, so the static archives take those.
  local lib
  for lib in common dec enc; do mv "$PREFIX/lib/libbrotli$lib-static.a" "$PREFIX/lib/libbrotli$lib.a"; done
  rm -f "$PREFIX"/lib/libbrotli*.dll.a "$PREFIX"/bin/libbrotli*.dll
}

build_curl() {
  step curl-configure cmake $(seed curl) -S curl -B curl/out "${TOOLCHAIN[@]}" \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_WINDOWS_SSPI=ON -DENABLE_UNICODE=ON \
    -DCURL_ZLIB=ON -DCURL_BROTLI=ON -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF \
    -DENABLE_MANUAL=OFF -DPICKY_COMPILER=OFF -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none &&
  step curl-build cmake --build curl/out -j "$JOBS" &&
  step curl-install cmake --install curl/out || return 1
  # Its .pc file leaves out the define a static libcurl needs and names brotli's libraries in an
  # order a static link cannot resolve.
  sed -i -e 's/^Cflags: .*/& -DCURL_STATICLIB/' \
    -e 's|\(\S*libbrotlicommon.a\) \(\S*libbrotlidec.a\)|\2 \1|g' "$PREFIX/lib/pkgconfig/libcurl.pc"
}

build_openssl() {
  # Only libcrypto is used (Ed25519, SHA, AES); TLS is Schannel's.
  (cd openssl && step openssl-configure ./Configure mingw64 no-shared no-tests no-module \
      --cross-compile-prefix= CC=$HOST-gcc-posix AR=$HOST-ar RANLIB=$HOST-ranlib RC=$HOST-windres \
      --prefix="$PREFIX" --libdir=lib --openssldir="$PREFIX/ssl" &&
    step openssl-build make -j "$JOBS" build_libs &&
    step openssl-install make install_dev)
}

build_libarchive() {
  # Its CNG check asks for "Bcrypt.h", as spelled on a case-blind file system.
  mkdir -p "$WORK/case-alias" && echo '#include <bcrypt.h>' >"$WORK/case-alias/Bcrypt.h"
  step libarchive-configure cmake $(seed libarchive) -S libarchive -B libarchive/out "${TOOLCHAIN[@]}" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=ON \
    -DENABLE_ZLIB=ON -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_LIBGCC=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_XATTR=OFF \
    -DENABLE_ACL=OFF -DENABLE_ICONV=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF \
    -DPOSIX_REGEX_LIB=NONE -DCMAKE_C_FLAGS="-O2 -I$WORK/case-alias" \
    -DZLIB_INCLUDE_DIR="$PREFIX/include" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" &&
  step libarchive-build cmake --build libarchive/out -j "$JOBS" --target archive_static || return 1
  # Only the static library is built, so it is installed by hand under its usual name.
  cp libarchive/out/libarchive/libarchive_static.a "$PREFIX/lib/libarchive.a"
  cp libarchive/libarchive/archive.h libarchive/libarchive/archive_entry.h "$PREFIX/include/"
  # Its CNG check names the library as on a case-blind file system.
  sed 's/-lBcrypt/-lbcrypt/' libarchive/out/build/pkgconfig/libarchive.pc >"$PREFIX/lib/pkgconfig/libarchive.pc"
}

build_googletest() {
  step googletest-configure cmake -S /usr/src/googletest -B googletest/out "${TOOLCHAIN[@]}" &&
  step googletest-build cmake --build googletest/out -j "$JOBS" &&
  step googletest-install cmake --install googletest/out
}

# Independent builds side by side: one's configure overlaps another's compiling.
pids=()
(build_brotli && build_curl) & pids+=($!)
build_openssl & pids+=($!)
build_libarchive & pids+=($!)
build_googletest & pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ $failed -eq 0 ] || { log "the Windows libraries were not built; logs in $WORK"; exit 1; }

if [ -n "${VEXO_WRITE_SEEDS:-}" ]; then write_seed curl; write_seed libarchive; fi
touch "$PREFIX/.complete"
[ -n "${VEXO_KEEP_DEPS_BUILD:-}" ] || rm -rf "$WORK"
log "built the Windows libraries in $PREFIX in $((SECONDS - started)) s"
done_with "${1:-}"
