#!/usr/bin/env bash
# Builds the Debian package build/package/morvademo_VERSION_amd64.deb: the
# program built on its own with Debian's build flags (hardening included),
# installed under /usr by CPack, its dependencies computed by dpkg-shlibdeps,
# then checked by lintian.
#   tools/package.sh          build the package
#   tools/package.sh --packages  only install the packages it needs
#   tools/package.sh --test   build it, then test it: unpacked into a
#                             temporary root (never installed), its program
#                             run from an empty directory under the virtual
#                             clock against the golden frame logs, its manual
#                             page, desktop entry and metainfo validated, its
#                             bash completion asked for the scene names.
# As root it installs the Debian packages it needs with apt-get, as
# tools/setup.sh does; otherwise it prints the command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
umask 022

test=0
case "${1:-}" in
  "") ;;
  --test) test=1 ;;
  --packages) ;;
  *) echo "usage: tools/package.sh [--test|--packages]" >&2; exit 64 ;;
esac

tools/setup.sh dpkg-dev file lintian desktop-file-utils appstream bash-completion man-db
[[ ${1:-} == --packages ]] && exit 0

out=build/package
tree=$out/tree
# Debian's flags without -g: the program is stripped into the package.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
export DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr \
  -DDEMO_TESTS=OFF -DDEMO_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
nice -n 10 cmake --build "$tree" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))"

rm -f "$out"/morvademo_*.deb
# The files are dated by the last commit, so the same tree packs the same bytes.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || date +%s)}
(cd "$tree" && cpack --config CPackConfig.cmake -B "$root/$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb=$(ls "$out"/morvademo_*_amd64.deb)
echo "$deb: $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Package Version Depends Recommends Suggests
# Errors fail the build; warnings are shown.
lintian --allow-root --fail-on error --tag-display-limit 0 "$deb"

[[ $test -eq 1 ]] || exit 0

passed=0 failed=0
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
    passed=$((passed + 1))
  else
    echo "FAILED: $what" >&2
    failed=$((failed + 1))
  fi
}

# The program's last place for data is /usr/share/morvademo/data, so on a
# machine with the package installed the runs below would find that instead
# of the unpacked data beside the program: said, not hidden.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
[[ ! -e /usr/share/morvademo ]] ||
  echo "note: /usr/share/morvademo exists here, so the unpacked program's own lookup is not proven" >&2
dpkg-deb -x "$deb" "$tmp/root"
mkdir "$tmp/empty"
usr=$tmp/root/usr

# The unpacked program, started from an empty directory, finds its data next
# to itself and plays the golden runs exactly.
golden_run() {
  local name=$1
  shift
  (cd "$tmp/empty" && "$usr/games/morvademo" --seed 1 "$@" --frame-log "$tmp/$name.log" >/dev/null) &&
    cmp "$tmp/$name.log" "tests/golden/$name.log"
}
check "installed run, pace period, gives the golden frame log" golden_run seed1-pace-period
check "installed run, pace none, gives the golden frame log" golden_run seed1-pace-none --pace none
check "nothing written to the working directory" test -z "$(ls -A "$tmp/empty")"
check "the program names no directory of the machine it was built on" \
  bash -c '! grep -qaF -- "$1" "$2"' _ "$root" "$usr/games/morvademo"

# --data wins over the installed data: the same files with the closing
# picture replaced give a different run.
data_wins() {
  cp -r "$usr/share/morvademo/data" "$tmp/mydata"
  cp "$tmp/mydata/tamr.pcx" "$tmp/mydata/greet.pcx"
  (cd "$tmp/empty" && "$usr/games/morvademo" --seed 1 --scenes none --frame-log "$tmp/own.log" >/dev/null &&
    "$usr/games/morvademo" --seed 1 --scenes none --data "$tmp/mydata" --frame-log "$tmp/mine.log" >/dev/null) &&
    ! cmp -s "$tmp/own.log" "$tmp/mine.log"
}
check "--data still wins over the installed data" data_wins

check "manual page formats without warnings" \
  bash -c 'test -z "$(LC_ALL=C.UTF-8 MANROFFSEQ= MANWIDTH=80 man --warnings -l "$1" 2>&1 >/dev/null)"' _ \
  "$usr/share/man/man6/morvademo.6.gz"
check "desktop entry validates" desktop-file-validate "$usr/share/applications/morvademo.desktop"
check "metainfo validates, in the unpacked tree" appstreamcli validate-tree --no-net --pedantic "$tmp/root"
for size in 16 24 32 48 64 128 192 256 512; do
  check "icon ${size}x${size}" \
    bash -c 'file -b "$1" | grep -q "^PNG image data, $2 x $2, 8-bit/color RGBA"' _ \
    "$usr/share/icons/hicolor/${size}x${size}/apps/morvademo.png" "$size"
done

# A player's package: ffmpeg only suggested (it is for --render alone), and
# the read-me in the documents is the players' one, with no word of building.
check "ffmpeg suggested, not recommended" \
  bash -c '[[ "$(dpkg-deb --field "$1" Suggests)" == ffmpeg && -z "$(dpkg-deb --field "$1" Recommends)" ]]' _ "$deb"
check "the documents' read-me is the players' one" \
  bash -c 'cmp -s "$1" docs/PLAYING.md && ! grep -qE "tools/|cmake|ctest|build/release" "$1"' _ \
  "$usr/share/doc/morvademo/README.md"

# The completion script, asked as bash asks it.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _morvademo; echo "${COMPREPLY[*]}"' _ \
    "$usr/share/bash-completion/completions/morvademo" "$@"
}
expect_completion() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  [[ $got == "$want" ]] || { echo "completing '$*': got '$got', want '$want'" >&2; return 1; }
}
check "completion offers the scene names after --scenes" \
  expect_completion "title wobble tunnel1 mask tunnel2 torus light none" morvademo --scenes ""
check "completion goes on after a comma, without the names already given" \
  expect_completion "title,tunnel1 title,tunnel2 title,torus" morvademo --scenes title,t
check "completion after --scenes=" expect_completion "--scenes=torus" morvademo --scenes=to
check "completion offers the options" expect_completion "--scale --scenes --scaling" morvademo --sc

# Every option --help lists is in the completion and in the manual page.
options_documented() {
  local offered page opt missing=0
  offered=" $(complete_words morvademo "") "
  page=$(zcat "$usr/share/man/man6/morvademo.6.gz" | sed 's/\\-/-/g')
  for opt in $("$usr/games/morvademo" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
    [[ $offered == *" $opt "* ]] || { echo "the completion lacks $opt" >&2; missing=1; }
    grep -qE -- "(^|[^a-z-])$opt([^a-z-]|$)" <<<"$page" || { echo "the manual page lacks $opt" >&2; missing=1; }
  done
  return $missing
}
check "every option of --help is completed and in the manual page" options_documented

echo "package: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
