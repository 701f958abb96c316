#!/usr/bin/env bash
# Builds the game for the browser into build-web/site/, a folder any static web host can serve.
#
#   platform/web/build.sh            (from anywhere; uses the generated assets of build/)
#
# Steps: the C libraries the engine needs (zlib, libspng, pugixml) are fetched as Debian source
# packages with a private apt configuration (the system's sources and lists stay untouched) and
# compiled with Emscripten into build-web/deps/; then the game is configured with Emscripten's
# CMake wrapper and built. Nothing is downloaded from anywhere but Debian's archive.
# Environment: SALON_WEB_BUILD (default build-web), SALON_ASSETS (default build/assets, made by
# the native build when missing), SALON_WERROR=ON (warnings are errors; ./test sets it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${SALON_WEB_BUILD:-$root/build-web}"
assets="${SALON_ASSETS:-$root/build/assets}"
deps="$build/deps"
prefix="$deps/prefix"
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

say() { echo "web build: $*"; }

fetch_sources() {
  # deb-src lines for the same archive and release the system installs from.
  local uri suite
  uri="$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)"
  uri="${uri:-http://deb.debian.org/debian}"
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  mkdir -p "$deps/apt/parts" "$deps/apt/lists/partial" "$deps/apt/cache/archives/partial" "$deps/src"
  cat >"$deps/apt/parts/salon-web.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local opts=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$deps/apt/parts"
              -o "Dir::State::Lists=$deps/apt/lists" -o "Dir::Cache=$deps/apt/cache"
              -o Debug::NoLocking=1 -qq)
  say "fetching the Debian sources of zlib, libspng and pugixml"
  apt-get "${opts[@]}" update
  # dpkg-source tells every file it unpacks: kept aside, shown only when the fetch fails.
  (cd "$deps/src" && apt-get "${opts[@]}" source zlib libspng pugixml >"$deps/source.log" 2>&1) ||
    grep -v "^W: Download is performed unsandboxed" "$deps/source.log" >&2 || true
  # The same versions as the native build links, so both builds decode pictures alike.
  for d in zlib libspng pugixml; do
    compgen -G "$deps/src/$d-*/" >/dev/null || { echo "web build: no source of $d" >&2; exit 1; }
  done
}

build_deps() {
  local stamp="$prefix/.built"
  [ -f "$stamp" ] && return 0
  compgen -G "$deps/src/pugixml-*/" >/dev/null || fetch_sources
  local zlib spng pugi obj="$deps/obj"
  zlib="$(compgen -G "$deps/src/zlib-*/" | head -1)"
  spng="$(compgen -G "$deps/src/libspng-*/" | head -1)"
  pugi="$(compgen -G "$deps/src/pugixml-*/" | head -1)"
  rm -rf "$prefix" "$obj"
  mkdir -p "$prefix/include" "$prefix/lib/pkgconfig" "$obj/z" "$obj/spng" "$obj/pugi"
  say "compiling zlib, libspng and pugixml for the web"
  local cflags=(-O2 -DNDEBUG)
  for f in adler32 crc32 inflate inffast inftrees zutil deflate trees compress uncompr; do
    emcc "${cflags[@]}" -c "$zlib/$f.c" -o "$obj/z/$f.o" &
  done
  wait
  emar rcs "$prefix/lib/libz.a" "$obj"/z/*.o
  cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"
  emcc "${cflags[@]}" -DSPNG_STATIC -I"$prefix/include" -c "$spng/spng/spng.c" -o "$obj/spng/spng.o"
  emar rcs "$prefix/lib/libspng.a" "$obj/spng/spng.o"
  cp "$spng/spng/spng.h" "$prefix/include/"
  em++ "${cflags[@]}" -std=c++17 -c "$pugi/src/pugixml.cpp" -o "$obj/pugi/pugixml.o"
  emar rcs "$prefix/lib/libpugixml.a" "$obj/pugi/pugixml.o"
  cp "$pugi/src/pugixml.hpp" "$pugi/src/pugiconfig.hpp" "$prefix/include/"
  local v
  v="$(basename "$spng" | sed 's/^libspng-//')"
  cat >"$prefix/lib/pkgconfig/spng.pc" <<EOF
Name: spng
Description: libspng compiled for the web
Version: $v
Cflags: -I$prefix/include -DSPNG_STATIC
Libs: -L$prefix/lib -lspng -lz
EOF
  v="$(basename "$pugi" | sed 's/^pugixml-//')"
  cat >"$prefix/lib/pkgconfig/pugixml.pc" <<EOF
Name: pugixml
Description: pugixml compiled for the web
Version: $v
Cflags: -I$prefix/include
Libs: -L$prefix/lib -lpugixml
EOF
  touch "$stamp"
}

ensure_assets() {
  [ -f "$assets/served/1x/index.txt" ] && [ -f "$assets/served/2x/index.txt" ] && return 0
  say "no generated assets in $assets: building them natively"
  cmake --preset default -S "$root" >/dev/null
  cmake --build "$root/build" --target salon_assets
}

build_deps
ensure_assets
if [ ! -f "$build/CMakeCache.txt" ]; then
  say "configuring $build"
  EM_PKG_CONFIG_PATH="$prefix/lib/pkgconfig" emcmake cmake -S "$root" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DSALON_WEB=ON -DSALON_TESTS=OFF -DSALON_DESKTOP=OFF \
    -DSALON_WERROR="${SALON_WERROR:-OFF}" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DSALON_WEB_ASSETS="$assets" >/dev/null
fi
cmake --build "$build" --target salon_web
say "ready: $build/site/ (serve it, e.g. ./run --web)"
