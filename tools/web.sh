#!/usr/bin/env bash
# Builds the demo as a web page into build/web/ (index.html, js, wasm and the
# data files): a static directory that any web server can host.
#
#   tools/web.sh                 set up, build the native content, then the page
#   tools/web.sh --serve [PORT]  build, then serve the page on localhost (8470)
#   tools/web.sh --test          build, then the wasm and browser tests
#   tools/web.sh --figures       build, then measure the page beside the native build
#   tools/web.sh --packages      only install what --test needs
#
# Missing Debian packages are installed with apt-get when run as root, as
# tools/setup.sh does; otherwise the exact command is printed. The player
# library and zlib are compiled to wasm from Debian's source packages once,
# into build/web-deps/, and kept there until their version or flags change.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
}

mode=build
port=8470
case "${1:-}" in
  "") ;;
  --serve)
    mode=serve
    if [[ -n "${2:-}" ]]; then
      [[ "$2" =~ ^[0-9]+$ ]] && (( $2 > 0 && $2 < 65536 )) || { echo "web.sh: bad port: $2" >&2; exit 64; }
      port=$2
    fi ;;
  --test) mode=test ;;
  --figures) mode=figures ;;
  --packages) mode=packages ;;
  -h|--help) usage; exit 0 ;;
  *) echo "web.sh: unknown option: $1" >&2; usage >&2; exit 64 ;;
esac

jobs=$(nproc)
(( jobs > 8 )) && jobs=8
# Debian's emscripten runs its tools under the system's node.
export NODE_PATH=/usr/share/nodejs NODE_OPTIONS=--no-experimental-fetch

# ---- Packages ------------------------------------------------------------------------------

packages=(emscripten xz-utils bzip2)
[[ $mode == test || $mode == figures || $mode == packages ]] && packages+=(chromium python3-websocket)
tools/setup.sh --sources "${packages[@]}"
[[ $mode == packages ]] && exit 0

# ---- The native build: the content generator's data and the text font ----------------------

# MORVADEMO_NATIVE_BUILT=1 (tools/check.sh sets it): that build is done.
if [[ -z ${MORVADEMO_NATIVE_BUILT:-} ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs"
fi

# ---- zlib and the player library in wasm, once ----------------------------------------------

deps=$root/build/web-deps
# Wasm SIMD, as the demo's own code is compiled: the mixer's loops vectorise a little.
cflags="-O2 -msimd128"
# The player library's own source, with the page's one change to it (the
# patch says what and why).
openmpt_patch=tools/web/libopenmpt-tables-on-first-use.patch
stamp="zlib=$(dpkg-query -W -f='${Version}' zlib1g) libopenmpt=$(dpkg-query -W -f='${Version}' libopenmpt0 2>/dev/null || echo any) emcc=$(dpkg-query -W -f='${Version}' emscripten) flags=$cflags patch=$(sha256sum "$openmpt_patch" | cut -c1-12)"
if [[ ! -f $deps/.stamp || $(cat "$deps/.stamp") != "$stamp" ]]; then
  echo "web.sh: compiling zlib and libopenmpt to wasm (once)"
  start=$(date +%s)
  rm -rf "$deps"
  mkdir -p "$deps/src" "$deps/include/libopenmpt" "$deps/lib" "$deps/obj/zlib" "$deps/obj/openmpt"
  # apt-get source checks the package against the signed archive index.
  (cd "$deps/src" && apt-get source -qq zlib libopenmpt >/dev/null 2>"$deps/src/apt.log") || {
    cat "$deps/src/apt.log" >&2; echo "web.sh: apt-get source failed" >&2; exit 1; }
  zsrc=$(find "$deps/src" -maxdepth 1 -type d -name 'zlib-*' | head -1)
  msrc=$(find "$deps/src" -maxdepth 1 -type d -name 'libopenmpt-*' | head -1)
  patch -p1 -s -d "$msrc" < "$openmpt_patch"
  for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
           inftrees trees uncompr zutil; do
    echo "$zsrc/$c.c"
  done | nice -n 10 xargs -P"$jobs" -I{} sh -c 'emcc '"$cflags"' -DHAVE_UNISTD_H -DHAVE_STDARG_H -c "$1" -o "$2/$(basename "$1" .c).o"' _ {} "$deps/obj/zlib"
  emar rcs "$deps/lib/libz.a" "$deps"/obj/zlib/*.o
  cp "$zsrc/zlib.h" "$zsrc/zconf.h" "$deps/include/"
  (cd "$msrc" && ls common/*.cpp soundlib/*.cpp soundlib/plugins/*.cpp soundlib/plugins/dmo/*.cpp \
      sounddsp/*.cpp libopenmpt/libopenmpt_c.cpp libopenmpt/libopenmpt_cxx.cpp \
      libopenmpt/libopenmpt_impl.cpp libopenmpt/libopenmpt_ext_impl.cpp) |
    nice -n 10 xargs -P"$jobs" -I{} sh -c 'cd "$1" && em++ '"$cflags"' -std=c++17 -DLIBOPENMPT_BUILD -Ibuild/svn_version -I. -Isrc -Icommon -w -c "$2" -o "$3/$(echo "$2" | tr / _).o"' _ "$msrc" {} "$deps/obj/openmpt"
  emar rcs "$deps/lib/libopenmpt.a" "$deps"/obj/openmpt/*.o
  cp "$msrc"/libopenmpt/libopenmpt*.h "$msrc"/libopenmpt/libopenmpt*.hpp "$deps/include/libopenmpt/"
  rm -rf "$deps/obj"
  echo "$stamp" > "$deps/.stamp"
  echo "web.sh: wasm libraries ready in $(( $(date +%s) - start )) s"
fi

# ---- libspng in wasm (the PNG writer of the page's screenshots), with its own stamp -----------

spng_stamp="libspng=$(dpkg-query -W -f='${Version}' libspng-dev 2>/dev/null || echo any) emcc=$(dpkg-query -W -f='${Version}' emscripten) flags=$cflags"
if [[ ! -f $deps/.stamp-spng || $(cat "$deps/.stamp-spng") != "$spng_stamp" ]]; then
  echo "web.sh: compiling libspng to wasm (once)"
  rm -rf "$deps/src-spng"
  mkdir -p "$deps/src-spng"
  (cd "$deps/src-spng" && apt-get source -qq libspng >/dev/null 2>"$deps/src-spng/apt.log") || {
    cat "$deps/src-spng/apt.log" >&2; echo "web.sh: apt-get source libspng failed" >&2; exit 1; }
  ssrc=$(find "$deps/src-spng" -maxdepth 1 -type d -name 'libspng-*' | head -1)
  emcc $cflags -DSPNG_STATIC -DSPNG_DISABLE_OPT -I"$deps/include" -c "$ssrc/spng/spng.c" -o "$deps/src-spng/spng.o"
  emar rcs "$deps/lib/libspng.a" "$deps/src-spng/spng.o"
  cp "$ssrc/spng/spng.h" "$deps/include/"
  echo "$spng_stamp" > "$deps/.stamp-spng"
fi

# ---- The page --------------------------------------------------------------------------------

cmake --preset web >/dev/null
nice -n 10 cmake --build --preset web -j"$jobs"

case $mode in
  build)
    echo "web.sh: the page is in build/web/ (tools/web.sh --serve to play it)" ;;
  serve)
    echo "web.sh: serving build/web/ at http://localhost:$port/ (Ctrl+C ends)"
    exec /usr/bin/python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web ;;
  test)
    exec /usr/bin/python3 tests/web/run.py --root "$root" ;;
  figures)
    exec /usr/bin/python3 tests/web/figures.py --root "$root" --screenshot "$root/build/wasm/web.png" ;;
esac
