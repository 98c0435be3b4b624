#!/usr/bin/env bash
# Installs the Windows x64 cross toolchain and wine from Debian, then builds the libraries the
# back end links (curl on Schannel, libarchive, brotli, OpenSSL's libcrypto, googletest) from
# Debian's own source packages, static, into a prefix outside the clone.
#
# Each library is cached on its own, under a key made of its source version, its recipe (the
# build function below, as written), the libraries it is built against and the toolchain; the
# prefix handed to CMake is put together from those entries. A security update of one source
# package rebuilds that library (and what is built against it) and nothing else.
#
#   bash tools/install-deps-windows.sh          installs and builds what is missing
#   bash tools/install-deps-windows.sh --prefix prints the prefix (after building it)
set -euo pipefail

ROOT=${VEXO_WINDOWS_DEPS_ROOT:-/var/cache/vexo-windows-deps}
HOST=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc)}
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# --- One at a time ----------------------------------------------------------------------------
# Two runs at once (two clones, two make invocations) share the cache and apt: the second waits
# for the first, before any apt call, and then finds what it built. The folders and the lock
# belong to the caller, so a later run without sudo can take the lock and work in them.
$sudo mkdir -p "$ROOT/src" "$ROOT/lib" "$ROOT/work"
$sudo touch "$ROOT/.lock"
if [ -n "$sudo" ]; then
  $sudo chown "$(id -u):$(id -g)" "$ROOT" "$ROOT/src" "$ROOT/lib" "$ROOT/work" "$ROOT/.lock"
fi
exec 9>>"$ROOT/.lock"
flock 9

export DEBIAN_FRONTEND=noninteractive
log() { echo "install-deps-windows: $*" >&2; }

# --- Debian packages ------------------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  # wine64 alone runs 64-bit console programs; no recommends, so no desktop comes with it.
  wine wine64 libwine
  dpkg-dev cmake ninja-build pkg-config perl make util-linux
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

# --- Source lines ---------------------------------------------------------------------------
# apt-get source needs source lines. Ours are the machine's own lines for Debian's archives (its
# configured mirror, suites and keyring) with deb-src in place of deb, in a file of their own.
OURS=/etc/apt/sources.list.d/vexo-deb-src.sources
debian_entries() {
  apt-get indextargets --format '$(REPO_URI)|$(RELEASE)|$(COMPONENT)|$(SOURCESENTRY)' \
    'Origin: Debian' 'Target-Of: deb' 'Identifier: Packages' 2>/dev/null | sort -u
}
# The Signed-By of the line a deb entry comes from ("file:N": the Nth stanza of a .sources
# file, the Nth line of a .list file).
signed_by() {
  local file=${1%:*} n=${1##*:}
  case "$file" in
    *.sources) awk -v n="$n" 'BEGIN { RS = "" } NR == n { if (match($0, /(^|\n)Signed-By:[ \t]*[^\n]+/)) {
                 s = substr($0, RSTART, RLENGTH); sub(/^\n?Signed-By:[ \t]*/, "", s); print s } }' "$file" ;;
    *) sed -n "${n}p" "$file" | grep -oE 'signed-by=[^] ]+' | cut -d= -f2 ;;
  esac
}
source_lines() {
  local uri release component entry key
  declare -A components keyring
  local order=()
  while IFS='|' read -r uri release component entry; do
    [ -n "$uri" ] || continue
    key="$uri $release"
    [ -n "${components[$key]:-}" ] || order+=("$key")
    components[$key]="${components[$key]:-}${components[$key]:+ }$component"
    keyring[$key]=$(signed_by "$entry")
  done < <(debian_entries)
  local first=1
  for key in "${order[@]}"; do
    [ $first -eq 1 ] || echo
    first=0
    echo "Types: deb-src"
    echo "URIs: ${key% *}"
    echo "Suites: ${key#* }"
    echo "Components: $(tr ' ' '\n' <<<"${components[$key]}" | sort -u | tr '\n' ' ' | sed 's/ $//')"
    [ -z "${keyring[$key]}" ] || echo "Signed-By: ${keyring[$key]}"
  done
}
others_have_sources() {
  local entries
  entries=$(apt-get indextargets --format '$(SOURCESENTRY)' 'Origin: Debian' 'Target-Of: deb-src' 2>/dev/null)
  [ -n "$entries" ] && grep -qv "^$OURS:" <<<"$entries"
}
if [ -z "$(debian_entries)" ]; then
  # Nothing read yet from the configured archives (a fresh image): read them once.
  $sudo apt-get update -qq >&2
fi
wanted=$(source_lines)
if [ -z "$wanted" ]; then
  log "no Debian archive among this machine's deb lines; apt-get source cannot work"
  exit 1
fi
if ! others_have_sources && [ "$(cat "$OURS" 2>/dev/null)" != "$wanted" ]; then
  log "source lines from this machine's Debian lines"
  echo "$wanted" | $sudo tee "$OURS" >/dev/null
  $sudo apt-get update -qq >&2
fi

# --- The sources ----------------------------------------------------------------------------
# The newest version the mirror actually serves; downloads are kept under $ROOT/src, so a
# second run fetches nothing.
sources=(curl libarchive brotli openssl cpp-httplib)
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

# --- Recipes --------------------------------------------------------------------------------
# Each build function installs into $OUT and finds the libraries it is built against in $DEPS
# (TOOLCHAIN names both to CMake); $WORK holds the unpacked source. Paths of $OUT and $DEPS left in the installed .pc and .cmake
# files become the final prefix when the prefix is put together.
CMAKE_FLAGS=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$REPO/cmake/toolchain-mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS=-O2 -DCMAKE_C_COMPILER_LAUNCHER= -Wno-dev)
PLACEHOLDER=@VEXO_WINDOWS_PREFIX@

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
unpack() { dpkg-source -x -q "${dsc[$1]}" "$WORK/$1" >/dev/null 2>&1 || { log "cannot unpack ${dsc[$1]}"; return 1; }; }

# Headers and Debian's own mingw zlib, copied.
build_nlohmann() {
  mkdir -p "$OUT"/{include,share/cmake}
  cp -r /usr/include/nlohmann "$OUT/include/"
  cp -r /usr/share/cmake/nlohmann_json "$OUT/share/cmake/"
}

build_httplib() {
  unpack cpp-httplib || return 1
  mkdir -p "$OUT"/{include,lib/pkgconfig}
  cp "$WORK/cpp-httplib/httplib.h" "$OUT/include/"
  cat >"$OUT/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=$OUT
Name: cpp-httplib
Description: header-only HTTP server and client
Version: ${dsc[cpp-httplib]##*_}
Cflags: -I\${prefix}/include
Libs: -lws2_32
PC
}

build_zlib() {
  mkdir -p "$OUT"/{include,lib/pkgconfig}
  cp /usr/$HOST/include/zlib.h /usr/$HOST/include/zconf.h "$OUT/include/"
  cp /usr/$HOST/lib/libz.a "$OUT/lib/"
  cat >"$OUT/lib/pkgconfig/zlib.pc" <<PC
prefix=$OUT
Name: zlib
Description: zlib compression library
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)
Cflags: -I\${prefix}/include
Libs: -L\${prefix}/lib -lz
PC
}

build_brotli() {
  unpack brotli && cd "$WORK" &&
  step brotli-configure cmake -S brotli -B brotli/out "${TOOLCHAIN[@]}" -DBROTLI_DISABLE_TESTS=ON &&
  step brotli-build cmake --build brotli/out -j "$JOBS" &&
  step brotli-install cmake --install brotli/out || return 1
  # This brotli always builds both kinds and suffixes the static ones; its .pc files name the
  # plain names, so the static archives take those.
  local lib
  for lib in common dec enc; do mv "$OUT/lib/libbrotli$lib-static.a" "$OUT/lib/libbrotli$lib.a"; done
  rm -f "$OUT"/lib/libbrotli*.dll.a "$OUT"/bin/libbrotli*.dll
}

build_curl() {
  unpack curl && cd "$WORK" &&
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
    -e 's|\(\S*libbrotlicommon.a\) \(\S*libbrotlidec.a\)|\2 \1|g' "$OUT/lib/pkgconfig/libcurl.pc"
  [ -z "${VEXO_WRITE_SEEDS:-}" ] || write_seed curl
}

build_openssl() {
  # Only libcrypto is used (Ed25519, SHA, AES); TLS is Schannel's.
  unpack openssl && cd "$WORK/openssl" &&
  step openssl-configure ./Configure mingw64 no-shared no-tests no-module \
      --cross-compile-prefix= CC=$HOST-gcc-posix AR=$HOST-ar RANLIB=$HOST-ranlib RC=$HOST-windres \
      --prefix="$OUT" --libdir=lib --openssldir="$OUT/ssl" &&
  step openssl-build make -j "$JOBS" build_libs &&
  step openssl-install make install_dev
}

build_libarchive() {
  unpack libarchive && cd "$WORK" || return 1
  # Its CNG check asks for "Bcrypt.h", as spelled on a case-blind file system.
  mkdir -p "$WORK/case-alias" && echo '#include <bcrypt.h>' >"$WORK/case-alias/Bcrypt.h"
  step libarchive-configure cmake $(seed libarchive) -S libarchive -B libarchive/out "${TOOLCHAIN[@]}" \
    -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_CNG=ON \
    -DENABLE_ZLIB=ON -DENABLE_LIBB2=OFF -DENABLE_LZ4=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_BZip2=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_PCREPOSIX=OFF \
    -DENABLE_LIBGCC=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_XATTR=OFF \
    -DENABLE_ACL=OFF -DENABLE_ICONV=OFF -DENABLE_TEST=OFF -DENABLE_WERROR=OFF \
    -DPOSIX_REGEX_LIB=NONE -DCMAKE_C_FLAGS="-O2 -I$WORK/case-alias" \
    -DZLIB_INCLUDE_DIR="$DEPS/include" -DZLIB_LIBRARY="$DEPS/lib/libz.a" &&
  step libarchive-build cmake --build libarchive/out -j "$JOBS" --target archive_static || return 1
  # Only the static library is built, so it is installed by hand under its usual name.
  mkdir -p "$OUT"/{include,lib/pkgconfig}
  cp libarchive/out/libarchive/libarchive_static.a "$OUT/lib/libarchive.a"
  cp libarchive/libarchive/archive.h libarchive/libarchive/archive_entry.h "$OUT/include/"
  # Its CNG check names the library as on a case-blind file system.
  sed 's/-lBcrypt/-lbcrypt/' libarchive/out/build/pkgconfig/libarchive.pc >"$OUT/lib/pkgconfig/libarchive.pc"
  [ -z "${VEXO_WRITE_SEEDS:-}" ] || write_seed libarchive
}

build_googletest() {
  cd "$WORK" &&
  step googletest-configure cmake -S /usr/src/googletest -B googletest/out "${TOOLCHAIN[@]}" &&
  step googletest-build cmake --build googletest/out -j "$JOBS" &&
  step googletest-install cmake --install googletest/out
}

# --- Entries --------------------------------------------------------------------------------
entry_dir() { echo "$ROOT/lib/$1-${key[$1]}"; }

# Copies entries into a prefix and points their .pc and .cmake files at it.
assemble() {
  local into=$1; shift
  mkdir -p "$into"
  local name
  for name in "$@"; do cp -a "$(entry_dir "$name")/." "$into/"; done
  rm -f "$into/.complete"
  local file
  for file in $(grep -rlF "$PLACEHOLDER" "$into" --include='*.pc' --include='*.cmake' || true); do
    sed -i "s|$PLACEHOLDER|$into|g" "$file"
  done
}

# Builds one entry where it is missing, in a work folder of its own.
build_entry() {
  local name=$1 dir
  dir=$(entry_dir "$name")
  [ -f "$dir/.complete" ] && return 0
  (
    WORK=$ROOT/work/$name-${key[$name]}
    OUT=$dir
    DEPS=$WORK/deps
    TOOLCHAIN=("${CMAKE_FLAGS[@]}" -DVEXO_WINDOWS_DEPS="$DEPS" -DCMAKE_INSTALL_PREFIX="$OUT")
    rm -rf "$WORK" "$OUT"
    mkdir -p "$WORK" "$OUT"
    # shellcheck disable=SC2086
    assemble "$DEPS" ${deps[$name]:-}
    started=$SECONDS
    "build_$name" || { log "$name was not built; logs in $WORK"; exit 1; }
    rm -f "$OUT/.complete"
    for file in $(grep -rlF -e "$OUT" -e "$DEPS" "$OUT" --include='*.pc' --include='*.cmake' || true); do
      sed -i -e "s|$DEPS|$PLACEHOLDER|g" -e "s|$OUT|$PLACEHOLDER|g" "$file"
    done
    touch "$OUT/.complete"
    [ -n "${VEXO_KEEP_DEPS_BUILD:-}" ] || rm -rf "$WORK"
    log "built $name in $((SECONDS - started)) s"
  )
}

# --- Keys -----------------------------------------------------------------------------------
# What every build shares: the compiler, the toolchain file, the flags and the functions that
# shape what an entry holds (its dependencies' prefix, the placeholder rewrite). The flags name
# the toolchain file by the clone's path, which decides nothing: every clone shares the entries.
common=$( {
  $HOST-gcc-posix -dumpfullversion
  cat "$REPO/cmake/toolchain-mingw-w64.cmake"
  echo "${CMAKE_FLAGS[*]//"$REPO"/}"
  echo "$PLACEHOLDER"
  declare -f step unpack seed assemble build_entry
} | sha256sum | cut -c1-16)
seed_text() { [ -f "$REPO/cmake/windows-seed-$1.cmake" ] && cat "$REPO/cmake/windows-seed-$1.cmake"; return 0; }
declare -A key deps
entry_key() {  # name, what else decides it
  local name=$1; shift
  key[$name]=$( { echo "$name $common"; declare -f "build_$name"; printf '%s\n' "$@"; } | sha256sum | cut -c1-16)
}
entry_key nlohmann "$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)"
entry_key httplib "$(basename "${dsc[cpp-httplib]}")"
entry_key zlib "$(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
entry_key brotli "$(basename "${dsc[brotli]}")"
entry_key openssl "$(basename "${dsc[openssl]}")"
entry_key googletest "$(dpkg-query -W -f='${Version}' googletest)"
deps[curl]="zlib brotli"
entry_key curl "$(basename "${dsc[curl]}")" "$(seed_text curl)" "${key[zlib]} ${key[brotli]}"
deps[libarchive]="zlib"
entry_key libarchive "$(basename "${dsc[libarchive]}")" "$(seed_text libarchive)" "${key[zlib]}"
entries=(nlohmann httplib zlib brotli curl openssl libarchive googletest)

# --- The prefix -----------------------------------------------------------------------------
PREFIX=$ROOT/$( { for name in "${entries[@]}"; do echo "$name ${key[$name]}"; done; } | sha256sum | cut -c1-16)
done_with() {
  [ "${1:-}" = "--prefix" ] && echo "$PREFIX"
  exit 0
}
[ -f "$PREFIX/.complete" ] && done_with "${1:-}"

started=$SECONDS
for name in nlohmann httplib zlib; do build_entry "$name"; done
# Independent builds side by side: one's configure overlaps another's compiling.
pids=()
(build_entry brotli && build_entry curl) & pids+=($!)
build_entry openssl & pids+=($!)
build_entry libarchive & pids+=($!)
build_entry googletest & pids+=($!)
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ $failed -eq 0 ] || { log "the Windows libraries were not built"; exit 1; }

rm -rf "$PREFIX"
assemble "$PREFIX" "${entries[@]}"
touch "$PREFIX/.complete"
log "the Windows libraries are in $PREFIX ($((SECONDS - started)) s)"
done_with "${1:-}"
