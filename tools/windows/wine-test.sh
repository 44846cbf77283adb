#!/usr/bin/env bash
# The Windows program's headless runs under Wine, in a fresh Wine prefix:
# from the unzipped zip in an empty directory, through the console launcher,
# and from a silent install of the installer, with data and outputs in paths
# with spaces and non-ASCII letters. Each run is held against the golden
# frame logs and the sound's checksum in tests/golden, and against the
# native build's runs made here.
#
#   tools/windows/wine-test.sh ZIP SETUP.EXE
#
# Run by tools/windows.sh --test after it has built both.
set -uo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 ZIP SETUP.EXE" >&2; exit 64; }
zip=$(realpath "$1")
setup=$(realpath "$2")
cd "$(dirname "$0")/../.."
native=$PWD/build/release/morvademo
golden=$PWD/tests/golden
work=$(mktemp -d "${TMPDIR:-/tmp}/morvademo-wine.XXXXXX")

# Wine, and every program it starts, keeps to the temporary directory: a
# home, configuration, data, cache and temporary files of its own, beside a
# fresh prefix. Nothing lands in the user's home, where Wine's menu builder
# would put desktop entries, menus, icons and file types for what the
# installer installs; it is switched off too.
real_home=$HOME
home=$work/home
mkdir -p "$home" "$work/tmp" "$work/run"
chmod 700 "$work/run"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
  XDG_STATE_HOME=$home/.local/state XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No sound drivers (the music then plays silently, as with no card), no
# offer to download .NET or a browser engine into the new prefix, and no
# menu entries.
export WINEDLLOVERRIDES="winealsa.drv,winepulse.drv=d;mscoree,mshtml=d;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# Where Wine writes under a home: its default prefix, the menu builder's
# entries, menus, icons and file types, and its downloads.
wine_places=(.wine .local/share/applications .config/menus .local/share/desktop-directories
             .local/share/icons .local/share/mime .cache/wine)

source tools/windows/checks.sh

# Windows' name for a file of ours: Wine shows the Linux root as drive Z:.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# run DIR LABEL EXE ARGS...: runs the program in DIR with no input; its exit
# code, standard output and standard error land in $work/LABEL.{rc,out,err}.
run() {
  local dir=$1 label=$2
  shift 2
  (cd "$dir" && wine "$@" </dev/null >"$work/$label.out" 2>"$work/$label.err")
  echo $? >"$work/$label.rc"
}
exit_is() { [[ $(cat "$work/$1.rc") == "$2" ]] || { echo "   $1 exited $(cat "$work/$1.rc"), not $2:"; sed 's/^/      /' "$work/$1.err"; false; }; }
same() {
  cmp -s "$1" "$2" || {
    echo "   $1 and $2 differ:"
    diff <(tr -d '\r' <"$1" 2>/dev/null | head -c 100000) <(head -c 100000 "$2") | head -4 | sed 's/^/      /'
    false
  }
}
# crc32 and size as "%08x %d", the golden checksum's form (the gzip trailer
# carries both).
crc_is() {
  local got
  got=$(printf '%s %d' "$(gzip -c <"$1" | tail -c8 | od -An -tx4 -N4 | tr -d ' ')" "$(stat -c %s "$1")")
  [[ "$got" == "$(tr -d '\n' <"$2")" ]] || { echo "   $1: checksum $got, golden $(cat "$2")"; false; }
}
contains() { grep -qF -- "$2" "$work/$1" || { echo "   $1 lacks \"$2\":"; sed 's/^/      /' "$work/$1"; false; }; }
equal() { [[ "$1" == "$2" ]] || { echo "   got \"$1\", want \"$2\""; false; }; }
exist() { for f; do [[ -e $f ]] || { echo "   missing: $f"; return 1; }; done; }
gone() { for f; do [[ ! -e $f ]] || { echo "   still there: $f"; return 1; }; done; }
lacks() { ! grep -qF -- "$2" "$work/$1" || { echo "   $1 has \"$2\""; false; }; }

# Nothing of these runs under the user's own home: no file in Wine's places
# there names this run's directory (a menu entry names its prefix). Other
# Wine runs on the machine may write there meanwhile; their files are not
# these runs'.
ours_in_real_home() {
  local found
  found=$(cd "$real_home" 2>/dev/null && find "${wine_places[@]}" -type f 2>/dev/null |
    while read -r f; do grep -qsF "$work" "$f" && echo "$f"; done)
  [[ -z $found ]] || { echo "   written under $real_home:"; sed 's/^/      /' <<<"$found"; false; }
}
# The menu builder made no entry in the runs' own home either.
no_menu_entries() {
  local found
  found=$(find "$home/.local/share/applications" "$home/.config/menus" -type f 2>/dev/null)
  [[ -z $found ]] || { echo "   menu entries made:"; sed 's/^/      /' <<<"$found"; false; }
}

start=$SECONDS
# One Wine session for every run (it ends in cleanup), not one started anew
# whenever the last program has ended.
wineboot -i >/dev/null 2>&1
wineserver -p
echo "   fresh Wine prefix: $((SECONDS - start)) s"

# The native build's runs to compare with; its video export talks to a
# stand-in ffmpeg that counts the bytes it is sent: the frames of the
# picture's encoder, the samples of the sound's.
ref=$work/native
mkdir -p "$ref"
cat >"$ref/ffmpeg" <<EOF
#!/bin/sh
bytes=\$(wc -c)
case " \$* " in *" rawvideo "*) echo "\$bytes" >>"$ref/piped.txt" ;; *" s16le "*) echo "\$bytes" >>"$ref/sound.txt" ;; esac
for a; do last=\$a; done
echo fake >"\$last"
EOF
chmod +x "$ref/ffmpeg"
"$native" --seed 1 --pace period --frame-log "$ref/period.log" --wav "$ref/period.wav" >/dev/null 2>&1 &&
  PATH="$ref:$PATH" "$native" --seed 1 --scenes title --render "$ref/title.mp4" >/dev/null 2>&1 ||
  { echo "   the native program failed; nothing to compare with" >&2; exit 1; }

# ---- From the zip, in an empty directory --------------------------------------------
unzipped="$work/Zip Ærø 目录"
mkdir -p "$unzipped"
unzip -q "$zip" -d "$unzipped"
folder=$(find "$unzipped" -mindepth 1 -maxdepth 1 -type d | head -1)
exe=$folder/morvademo.exe
com=$folder/morvademo.com
empty="$work/Leerer Ördner ✓"
mkdir -p "$empty"

t=$SECONDS
run "$empty" period "$exe" --seed 1 --pace period --frame-log period.log --wav period.wav
check "zip: whole run, pace period: exit 0" exit_is period 0
check "zip: whole run, pace period: golden frame log" same "$empty/period.log" "$golden/seed1-pace-period.log"
check "zip: whole run, pace period: golden sound checksum" crc_is "$empty/period.wav" "$golden/seed1-pace-period.wav.crc"
check "zip: whole run, pace period: the native build's WAV" same "$empty/period.wav" "$ref/period.wav"
echo "   (whole run under Wine: $((SECONDS - t)) s)"

run "$empty" none "$exe" --seed 1 --pace none --frame-log none.log
check "zip: whole run, pace none: golden frame log" same "$empty/none.log" "$golden/seed1-pace-none.log"

run "$empty" torus "$exe" --seed 1 --scenes torus --frame-log torus.log --wav torus.wav
check "zip: the torus alone: golden frame log" same "$empty/torus.log" "$golden/seed1-torus.log"
check "zip: the torus alone: golden sound checksum" crc_is "$empty/torus.wav" "$golden/seed1-torus.wav.crc"
check "zip: the run wrote only its outputs where it started" \
  equal "$(cd "$empty" && ls | tr '\n' ' ')" "none.log period.log period.wav torus.log torus.wav "

# ---- Data and outputs in paths with spaces and non-ASCII letters, via the launcher ----
data="$work/Dätä für Þë demo"
out="$work/Äusgabe ø"
mkdir -p "$out"
cp -r "$folder/data" "$data"
run "$empty" launcher "$com" --seed 1 --data "$(winpath "$data")" \
  --frame-log "$(winpath "$out/run ✓.log")" --wav "$(winpath "$out/run ✓.wav")"
check "launcher: non-ASCII data and output paths: exit 0" exit_is launcher 0
check "launcher: non-ASCII data and output paths: golden frame log" same "$out/run ✓.log" "$golden/seed1-pace-period.log"
check "launcher: non-ASCII data and output paths: the native build's WAV" same "$out/run ✓.wav" "$ref/period.wav"

run "$empty" missing "$com" --seed 1 --frame-log "$(winpath "$out/Nicht da ☂/run.log")"
check "launcher: an unwritable non-ASCII path: exit 73, named in UTF-8" \
  bash -c "[[ \$(cat '$work/missing.rc') == 73 ]] && grep -qF 'Nicht da ☂' '$work/missing.err'"
run "$empty" version "$com" --version
check "launcher: --version on standard output" contains version.out "morvademo"
run "$empty" bad "$com" --no-such-option
check "launcher: an unknown option: exit 64" exit_is bad 64
run "$empty" render "$com" --seed 1 --render "$(winpath "$out/film.mp4")"
check "no ffmpeg: exit 69, told where to get it" exit_is render 69
check "no ffmpeg: no Debian advice on Windows" lacks render.err "apt-get"

# ---- The video export through ffmpeg.exe -----------------------------------------------
# A stand-in ffmpeg.exe beside a copy of the program records how it was
# started, each time: the frames and the sound must arrive whole down their
# pipes, and paths with spaces and non-ASCII letters must reach it as they
# were given.
with_ffmpeg="$work/Mit ffmpeg ✓"
cp -r "$folder" "$with_ffmpeg"
x86_64-w64-mingw32-g++-posix -O2 -static -o "$with_ffmpeg/ffmpeg.exe" tools/windows/fake-ffmpeg.cpp
film="$out/Film ☂ 1.mp4"
run "$empty" film "$with_ffmpeg/morvademo.exe" --seed 1 --scenes title --render "$(winpath "$film")"
calls="$with_ffmpeg/calls.txt"
call() { grep -F -- "$(printf '\t%s\t' "$1")" "$calls"; }  # the call with that argument
field() { call "$1" | awk -F'\t' "{print \$$2}"; }
last() { call "$1" | awk -F'\t' '{print $NF}'; }
check "ffmpeg: exit 0, the film where it was asked for" bash -c "[[ \$(cat '$work/film.rc') == 0 && -f '$film' ]]"
check "ffmpeg: the frames down the picture's pipe, as many bytes as the native build's" \
  equal "$(field rawvideo 1)" "$(head -1 "$ref/piped.txt")"
check "ffmpeg: the samples down the sound's pipe, as many bytes as the native build's" \
  equal "$(field s16le 1)" "$(head -1 "$ref/sound.txt")"
check "ffmpeg: a non-ASCII path with spaces arrives as given" equal "$(last rawvideo)" "$(winpath "$film").picture.nut.part"
check "ffmpeg: the copying join names both tracks and writes the unfinished film" \
  bash -c "[[ '$(call copy | grep -cF -- "$(winpath "$film").sound.nut.part")' == 1 && '$(last copy)' == '$(winpath "$film").part' ]]"
check "ffmpeg: the part files removed" gone "$film.picture.nut.part" "$film.sound.nut.part" "$film.part"

# ---- On a console ------------------------------------------------------------------
# A terminal gives Wine a real console: the text must arrive as the
# characters it is (the demo's closing lines hold an "ä"), from the console
# launcher and from the window program started on the console directly.
for program in "$com" "$exe"; do
  label=console-${program##*.}
  (cd "$empty" && script -qec "$(printf '%q ' wine "$program" --seed 1 --scenes title --frame-log console.log)" /dev/null \
    </dev/null | sed 's/\x1b\[[?0-9;]*[a-zA-Z]//g' >"$work/$label.out")
  check "console: morvademo.${program##*.}'s text in UTF-8" contains "$label.out" "Morvakelläkin"
done
rm -f "$empty/console.log"
# Standard output to a file while standard error stays on the console: the
# file holds Linux's bytes, with no CR added.
(cd "$empty" && script -qec "$(printf '%q ' wine "$com" --help) >help.txt" /dev/null </dev/null >/dev/null)
"$native" --help >"$work/help-native.txt"
check "console: standard output sent to a file holds the native build's bytes" \
  same "$empty/help.txt" "$work/help-native.txt"
rm -f "$empty/help.txt"

# ---- The installer, silent ------------------------------------------------------------
installed="$WINEPREFIX/drive_c/Program Files/morvademo"
menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/morvademo"
t=$SECONDS
wine "$setup" /S >/dev/null 2>&1
echo "   (silent install: $((SECONDS - t)) s)"
check "installer: program, data and uninstaller under Program Files" \
  exist "$installed/morvademo.exe" "$installed/data/tamrisko.s3m" "$installed/Uninstall.exe"
check "installer: a Start-menu entry" exist "$menu/morvademo.lnk"
run "$empty" installed "$installed/morvademo.exe" --seed 1 --frame-log "$(winpath "$out/installed.log")"
check "installer: the installed program's golden frame log" same "$out/installed.log" "$golden/seed1-pace-period.log"
# Output paths name files from where the program was started, on that
# drive, though it then works in its data folder on another one: one rooted
# at the drive ("\x") and one relative to the drive's own current folder
# ("Z:x"). Here it starts on Z: and its data is on C:.
rooted=$(winpath "$out/rooted.log") rooted=${rooted#Z:}
run "$empty" drives "$installed/morvademo.exe" --seed 1 --scenes title --frame-log "$rooted" --wav Z:drive.wav
check "installer: outputs named from the start folder's drive: exit 0" exit_is drives 0
check "installer: outputs named from the start folder's drive: where they were asked for" \
  exist "$out/rooted.log" "$empty/drive.wav"
rm -f "$empty/drive.wav"
# The Start-menu entry made Windows' way, and none for the desktop's menus.
check "installer: no menu entry under the user's home" ours_in_real_home
check "installer: no menu entry in the runs' own home either" no_menu_entries
# The uninstaller runs from a copy of itself in the temporary folder: wait
# for it to finish its work (up to 5 minutes).
# A screenshot the user keeps in the folder must stay.
echo "not ours" >"$installed/shot-0001.png"
wine "$installed/Uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 3000); do [[ -e $menu ]] || break; sleep 0.1; done
check "uninstaller: program, data and Start-menu entry gone" \
  gone "$installed/morvademo.exe" "$installed/data" "$installed/Uninstall.exe" "$menu"
check "uninstaller: the user's own file and its folder stay" exist "$installed/shot-0001.png"

# ---- No display, Ctrl+C ------------------------------------------------------------------
# With no display a live run stops at once with 69 and names the headless
# outputs.
run "$empty" no-display "$com" --no-setup
check "no display: a live run stops with 69" exit_is no-display 69
check "no display: the headless outputs named" contains no-display.err "--frame-log"
# Ctrl+C on the console ends a live run (in a window on Xvfb, the music in
# silence) in order, with 130, passed on by the launcher. The Wine server
# started with no display is stopped first, so the run's one has Xvfb's.
# Last: under Wine the event also ends the helper processes the run started
# on that console, and the next Windows program would wait for them.
wineserver -k >/dev/null 2>&1
# Xvfb runs outside the terminal, so the Ctrl+C typed there reaches only Wine.
# It is typed once the host's log shows the first scene's first frame (the
# window is up and Ctrl+C is caught by then), and the terminal's input
# stays open until the run has ended and its exit code is written: a
# loaded machine takes seconds to start Wine and to wind it down, and
# closing the input would end the terminal before the code is seen. The
# terminal's shell catches the Ctrl+C itself (a trap, which its children do
# not inherit), so it always goes on to write the code: left to itself,
# bash ends at once when the program it waits for looks to it ended by that
# Ctrl+C, and the code was lost on CI. Each wait ends at its event; the
# timeout only ends a run that hangs.
typescript=$work/interrupt.typescript ended=$work/interrupt.ended events=$work/interrupt-host.log
(cd "$empty" && {
  until grep -qs " shows " "$events" || [[ -e $ended ]]; do sleep 0.1; done
  printf '\003'
  until [[ -e $ended ]]; do sleep 0.1; done
} | MORVADEMO_HOST_LOG=$(winpath "$events") timeout -k 10 600 xvfb-run -a -n 140 -f "$work/Xauthority" -s '-screen 0 1024x768x24' \
    script -qfec "trap : INT; $(printf '%q ' wine "$com" --no-setup); echo \"exit \$?\"; : >$(printf '%q' "$ended")" \
      "$typescript" >/dev/null)
# Wine's console draws a space as a step right at times: as text, a space.
tr -d '\r' <"$typescript" | sed -E $'s/\e\\[1C/ /g; s/\e\\[[0-9;?]*[A-Za-z]//g' >"$work/interrupt.out"
check "console: Ctrl+C ends a live run with 130" contains interrupt.out "exit 130"
check "console: Ctrl+C ends it in order" contains interrupt.out "stopped by Ctrl+C"

# ---- The machine as it was found -----------------------------------------------------------
check "the machine: nothing of the runs under the user's home, at the end" ours_in_real_home

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
