#!/usr/bin/env bash
# Builds the Windows program on Debian and packs it for Windows users:
#   build/package/morvademo-VERSION-win64.zip        unzip anywhere and run
#   build/package/morvademo-VERSION-win64-setup.exe  installer (/S: silent)
#
#   tools/windows.sh           set up, build, pack
#   tools/windows.sh --test    the same, then the headless runs under Wine and
#                              the packages' icons, details and install ways
#   tools/windows.sh --packages  only install what --test needs
#
# Steps: the packages (apt-get as root, else the command to run); the native
# release build, whose data/ and generated font the Windows program takes as
# they are (the content tools are host programs); SDL2, libopenmpt and
# libspng built once from their Debian source packages into build/deps-mingw
# (stamps record what was built, so later runs skip it); the program with the
# `mingw` preset; the zip and the installer. JOBS=N limits parallel jobs.
# MORVADEMO_NATIVE_BUILT=1 (tools/check.sh sets it) takes the native build as
# it is. The compilers run at a lower priority (nice 10).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-$(nproc)}
test_after=0 packages_only=0
case "${1:-}" in
  --test) test_after=1 ;;
  --packages) test_after=1 packages_only=1 ;;
  "") ;;
  -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "windows.sh: unknown option $1 (try --help)" >&2; exit 64 ;;
esac

step_start=0
step() { step_start=$SECONDS; echo "== $*"; }
step_done() { echo "   ($((SECONDS - step_start)) s)"; }

# ---- Packages ---------------------------------------------------------------------------
step "packages"
packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
          binutils-mingw-w64-x86-64 libz-mingw-w64-dev nsis zip unzip)
[[ $test_after -eq 1 ]] && packages+=(wine wine64 xvfb xauth icoutils imagemagick)
tools/setup.sh --sources "${packages[@]}"
step_done
[[ $packages_only -eq 1 ]] && exit 0

# ---- Native build: data and font --------------------------------------------------------
step "native release build (data, font, the program the Windows runs are compared with)"
if [[ -z ${MORVADEMO_NATIVE_BUILT:-} ]]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j"$jobs" --target morvademo
fi
step_done

# ---- SDL2 and libopenmpt for Windows ----------------------------------------------------
deps=$root/build/deps-mingw
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64.cmake
sdl_flags=(-DCMAKE_BUILD_TYPE=Release -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF)
mpt_flags=(--host=x86_64-w64-mingw32 CC=x86_64-w64-mingw32-gcc-posix CXX=x86_64-w64-mingw32-g++-posix
           "CFLAGS=-O2" "CXXFLAGS=-O2" --enable-static --disable-shared
           --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile
           --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2
           --without-sndfile --without-flac
           --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc)
stamp_text="sdl2 ${sdl_flags[*]} | libopenmpt ${mpt_flags[*]} | $(sha1sum "$toolchain" | cut -c1-12)"

build_sdl() {
  local src=$1
  cmake -S "$src" -B "$deps/build/sdl2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${sdl_flags[@]}" \
    -DCMAKE_INSTALL_PREFIX="$prefix"
  nice -n 10 cmake --build "$deps/build/sdl2" -j"$jobs"
  cmake --install "$deps/build/sdl2"
}
build_openmpt() {
  local src=$1
  mkdir -p "$deps/build/libopenmpt"
  cd "$deps/build/libopenmpt"
  "$src/configure" --prefix="$prefix" "${mpt_flags[@]}"
  nice -n 10 make -j"$jobs"
  make install
}

if [[ -f $prefix/.stamp && $(cat "$prefix/.stamp") == "$stamp_text" ]]; then
  echo "== SDL2 and libopenmpt for Windows: built already ($prefix)"
else
  step "SDL2 and libopenmpt for Windows, from Debian's source packages"
  rm -rf "$deps"
  mkdir -p "$deps/src" "$deps/log"
  (cd "$deps/src" && apt-get source -qq libsdl2 libopenmpt >"$deps/log/source.log" 2>&1) || {
    cat "$deps/log/source.log" >&2
    echo "windows.sh: apt-get source failed" >&2
    exit 1
  }
  sdl_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libsdl2-*' | head -1)
  mpt_src=$(find "$deps/src" -maxdepth 1 -type d -name 'libopenmpt-*' | head -1)
  build_sdl "$sdl_src" >"$deps/log/sdl2.log" 2>&1 &
  sdl_pid=$!
  build_openmpt "$mpt_src" >"$deps/log/libopenmpt.log" 2>&1 &
  mpt_pid=$!
  failed=0
  wait "$sdl_pid" || { tail -30 "$deps/log/sdl2.log" >&2; failed=1; }
  wait "$mpt_pid" || { tail -30 "$deps/log/libopenmpt.log" >&2; failed=1; }
  [[ $failed -eq 0 ]] || { echo "windows.sh: a dependency failed to build (logs in $deps/log)" >&2; exit 1; }
  printf '%s' "$stamp_text" >"$prefix/.stamp"
  step_done
fi

# ---- libspng for Windows: the PNG writer, one C file, with its own stamp ---------------
spng_stamp="libspng $(dpkg-query -W -f='${Version}' libspng-dev 2>/dev/null || echo any) -O2 | $(sha1sum "$toolchain" | cut -c1-12)"
if [[ -f $prefix/.stamp-spng && $(cat "$prefix/.stamp-spng") == "$spng_stamp" ]]; then
  echo "== libspng for Windows: built already ($prefix)"
else
  step "libspng for Windows, from Debian's source package"
  rm -rf "$deps/src-spng"
  mkdir -p "$deps/src-spng" "$deps/log" "$prefix/lib" "$prefix/include"
  (cd "$deps/src-spng" && apt-get source -qq libspng >"$deps/log/spng-source.log" 2>&1) || {
    cat "$deps/log/spng-source.log" >&2
    echo "windows.sh: apt-get source libspng failed" >&2
    exit 1
  }
  spng_src=$(find "$deps/src-spng" -maxdepth 1 -type d -name 'libspng-*' | head -1)
  x86_64-w64-mingw32-gcc-posix -O2 -DSPNG_STATIC -c "$spng_src/spng/spng.c" -o "$deps/src-spng/spng.o"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libspng.a" "$deps/src-spng/spng.o"
  cp "$spng_src/spng/spng.h" "$prefix/include/"
  printf '%s' "$spng_stamp" >"$prefix/.stamp-spng"
  step_done
fi

# ---- The program ------------------------------------------------------------------------
step "the Windows program"
cmake --preset mingw >/dev/null
nice -n 10 cmake --build --preset mingw -j"$jobs"
step_done

# ---- Zip and installer ------------------------------------------------------------------
step "zip and installer"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/mingw/CMakeCache.txt)
name=morvademo-$version-win64
package=$root/build/package
stage=$package/stage/$name
rm -rf "$package/stage" "$package/$name.zip" "$package/$name-setup.exe"
mkdir -p "$stage"
cp build/mingw/morvademo.exe build/mingw/morvademo.com "$stage/"
cp -r build/release/data "$stage/data"
rm -f "$stage/data/.stamp"  # the build's own mark
# The players' read-me as plain text (headings underlined, no code marks)
# with Notepad-friendly line ends; the builders' README stays in the source.
awk '/^# /  { t = substr($0, 3); print t; gsub(/./, "=", t); print t; next }
     /^## / { t = substr($0, 4); print t; gsub(/./, "-", t); print t; next }
     { gsub(/`/, "\""); print }' docs/PLAYING.md | sed 's/$/\r/' >"$stage/README.txt"
[[ -f LICENSE ]] && sed 's/$/\r/' LICENSE >"$stage/LICENSE.txt"
(cd "$package/stage" && zip -qr -9 -X "$package/$name.zip" "$name")
# The uninstaller removes exactly the files the installer put there.
(cd "$stage" && find . -type f | sed 's|^\./||; s|/|\\|g; s|.*|  Delete "$INSTDIR\\&"|'
 find . -mindepth 1 -type d | sort -r | sed 's|^\./||; s|/|\\|g; s|.*|  RMDir "$INSTDIR\\&"|') \
  >"$package/stage/installed-files.nsh"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSTAGE="$stage" \
  -DFILES="$package/stage/installed-files.nsh" -DICON="$root/build/release/dist/morvademo.ico" \
  -DIDENTITY="$root/build/mingw/identity.nsh" -DOUTFILE="$package/$name-setup.exe" tools/windows/installer.nsi
ls -l "$package/$name.zip" "$package/$name-setup.exe" | awk '{printf "   %s  %d bytes\n", $9, $5}'
step_done

if [[ $test_after -eq 1 ]]; then
  step "headless runs under Wine"
  status=0
  tools/windows/wine-test.sh "$package/$name.zip" "$package/$name-setup.exe" || status=1
  step_done
  step "icons, version details, read-me, device names and both ways to install"
  tools/windows/product-test.sh "$package/$name.zip" "$package/$name-setup.exe" || status=1
  step_done
  exit $status
fi
