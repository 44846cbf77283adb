#!/usr/bin/env bash
# The Windows packages as a user meets them: the icon and version details
# of both programs and the installer, the zip's read-me, outputs named after
# a Windows device, and the installer's two ways ("for me only", "for
# everyone") with what Apps & features shows. The Wine runs use a Wine
# prefix and a HOME of their own, with Wine's menu builder off, so nothing
# lands under the real home.
#
#   tools/windows/product-test.sh ZIP SETUP.EXE
#
# Run by tools/windows.sh --test after it has built both.
set -uo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 ZIP SETUP.EXE" >&2; exit 64; }
zip=$(realpath "$1")
setup=$(realpath "$2")
cd "$(dirname "$0")/../.."
icon=$PWD/build/release/dist/morvademo.ico
work=$(mktemp -d "${TMPDIR:-/tmp}/morvademo-product.XXXXXX")

export HOME=$work/home WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share
export WINEDLLOVERRIDES="winemenubuilder.exe=d;winealsa.drv,winepulse.drv=d;mscoree,mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

source tools/windows/checks.sh

# ---- Icons and version details ------------------------------------------------------------
# Each image of an .ico as RGBA bytes, one file per size, in DIR.
icon_images() {
  local ico=$1 dir=$2
  mkdir -p "$dir"
  icotool -x -o "$dir" "$ico" 2>/dev/null || return 1
  for png in "$dir"/*.png; do
    local size
    size=$(file -b "$png" | sed -E 's/^PNG image data, ([0-9]+) x .*/\1/')
    convert "$png" -depth 8 rgba:- >"$dir/$size.rgba" 2>/dev/null || return 1
  done
}
icon_images "$icon" "$work/ours"
# The program's icon group holds our images, size for size: ours, not a
# default one.
has_our_icon() {
  local exe=$1 label
  label=$(basename "$exe")
  wrestool -l --type=14 "$exe" | grep -q group_icon || { echo "   $label has no icon group"; return 1; }
  wrestool -x --type=14 "$exe" -o "$work/$label.ico" 2>/dev/null || return 1
  icon_images "$work/$label.ico" "$work/$label-images" || return 1
  local size
  for size in 16 32 48 256; do
    cmp -s "$work/ours/$size.rgba" "$work/$label-images/$size.rgba" ||
      { echo "   $label: its ${size}px icon is not ours"; return 1; }
  done
}
unzip -q "$zip" -d "$work/zip"
folder=$(find "$work/zip" -mindepth 1 -maxdepth 1 -type d | head -1)
check "morvademo.exe carries our icon" has_our_icon "$folder/morvademo.exe"
check "morvademo.com carries our icon" has_our_icon "$folder/morvademo.com"
check "the installer carries our icon" has_our_icon "$setup"

version_strings() {
  wrestool -x --raw --type=16 "$1" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' '\n' | grep -v '^$'
}
version_has() {  # version_has EXE NAME VALUE-PATTERN
  version_strings "$1" | grep -A1 -x "$2" | tail -1 | grep -qE "$3" ||
    { echo "   $(basename "$1"): $2 is \"$(version_strings "$1" | grep -A1 -x "$2" | tail -1)\""; false; }
}
version_details() {
  version_has "$1" CompanyName '.+' && version_has "$1" LegalCopyright '^Copyright \(c\) [0-9]{4} .+, MIT licence$'
}
for exe in "$folder/morvademo.exe" "$folder/morvademo.com" "$setup"; do
  check "$(basename "$exe"): CompanyName and the copyright line" version_details "$exe"
done

# ---- The zip's read-me ----------------------------------------------------------------------
readme=$folder/README.txt
check "the zip's README.txt is the players' read-me, with CRLF line ends" \
  bash -c "[[ \$(grep -c \$'\\r\$' '$readme') -eq \$(wc -l <'$readme') ]] && grep -q '^Keys in the window' '$readme'"
check "the zip's README.txt has no word of building" bash -c "! grep -qE 'tools/|cmake|ctest|build/release' '$readme'"

# ---- Under Wine ----------------------------------------------------------------------------
wineboot -i >/dev/null 2>&1
wineserver -p

# run LABEL ARGS...: the console launcher in an empty folder; its exit code in
# $work/LABEL.rc, its standard error in $work/LABEL.err.
mkdir -p "$work/run"
run() {
  local label=$1
  shift
  (cd "$work/run" && wine "$folder/morvademo.com" "$@" </dev/null >/dev/null 2>"$work/$label.err")
  echo $? >"$work/$label.rc"
}
# A name Windows keeps for a device is refused, in any folder and with any
# extension (64): the output would vanish into the device. NUL is meant.
device_refused() {
  run device --seed 1 --scenes none "$@"
  [[ $(cat "$work/device.rc") == 64 ]] && grep -q "names a device" "$work/device.err" ||
    { echo "   $* exited $(cat "$work/device.rc"): $(cat "$work/device.err")"; false; }
}
mkdir -p "$work/run/sub"
for output in "--frame-log sub\\com1.log" "--wav aux.wav" "--frame-log LPT3" "--wav sub\\Prn.Wav"; do
  # shellcheck disable=SC2086
  check "an output named after a device is refused: $output" device_refused $output
done
run nul --seed 1 --scenes none --frame-log NUL
check "an output on NUL is still taken" bash -c "[[ \$(cat '$work/nul.rc') == 0 ]]"
check "nothing written where it ran" bash -c "[[ -z \$(ls -A '$work/run/sub') ]]"

uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\morvademo'
reg_value() {  # reg_value ROOT NAME: the value as reg query prints it
  wine reg query "$1\\$uninstall_key" /v "$2" 2>/dev/null | tr -d '\r' | awk -v n="$2" '$1 == n {$1=""; $2=""; sub(/^ +/, ""); print}'
}
apps_entry() {  # apps_entry ROOT: what Apps & features shows
  local root=$1 ok=0
  [[ $(reg_value "$root" Publisher) != "" ]] || { echo "   no Publisher"; ok=1; }
  [[ $(reg_value "$root" URLInfoAbout) == http* ]] || { echo "   no URLInfoAbout"; ok=1; }
  [[ $(reg_value "$root" HelpLink) == http* ]] || { echo "   no HelpLink"; ok=1; }
  local size
  size=$(reg_value "$root" EstimatedSize)
  (( size > 1000 )) 2>/dev/null || { echo "   EstimatedSize \"$size\""; ok=1; }
  return $ok
}

# For me only: no administrator rights asked, under %LOCALAPPDATA%\Programs,
# the user's own Start menu and registry.
user_dir=$(find "$WINEPREFIX/drive_c/users" -maxdepth 1 -mindepth 1 -type d ! -name Public | head -1)/AppData/Local/Programs/morvademo
wine "$setup" /S /CurrentUser >/dev/null 2>&1
check "for me only: the program under %LOCALAPPDATA%\\Programs" \
  bash -c "[[ -f '$user_dir/morvademo.exe' && -f '$user_dir/data/tamrisko.s3m' ]]"
check "for me only: Apps & features details in HKCU" apps_entry HKCU
check "the uninstaller carries our icon" has_our_icon "$user_dir/Uninstall.exe"
key_absent() { ! wine reg query "$1\\$uninstall_key" >/dev/null 2>&1; }
uninstalled() {  # uninstalled FOLDER ROOT: the program and its entry gone
  [[ ! -e $1/morvademo.exe ]] || { echo "   $1/morvademo.exe still there"; return 1; }
  key_absent "$2" || { echo "   the $2 entry is still there"; return 1; }
}
check "for me only: nothing in the machine's registry" key_absent HKLM
# The uninstaller runs from a copy of itself in the temporary folder: wait
# (up to 30 s) for its last step, the registry entry's removal.
wine "$user_dir/Uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 300); do key_absent HKCU && break; sleep 0.1; done
check "for me only: the uninstaller removes it and its entry" uninstalled "$user_dir" HKCU

# For everyone (Wine's user has administrator rights, so no prompt here).
wine "$setup" /S /AllUsers >/dev/null 2>&1
check "for everyone: the program under Program Files" test -f "$WINEPREFIX/drive_c/Program Files/morvademo/morvademo.exe"
check "for everyone: Apps & features details in HKLM" apps_entry HKLM
wine "$WINEPREFIX/drive_c/Program Files/morvademo/Uninstall.exe" /S >/dev/null 2>&1
for _ in $(seq 300); do key_absent HKLM && break; sleep 0.1; done
check "for everyone: the uninstaller removes it and its entry" \
  uninstalled "$WINEPREFIX/drive_c/Program Files/morvademo" HKLM

# In a window (Xvfb), started in the user's own folder as the Start-menu
# entry starts it: the window has our icon, and F12 lands in the known
# Pictures folder's morvademo, as the title says. The Wine server started
# with no display is stopped first, so the run's one has Xvfb's.
installed="$WINEPREFIX/drive_c/Program Files/morvademo"
wine "$setup" /S /AllUsers >/dev/null 2>&1
profile=$(find "$WINEPREFIX/drive_c/users" -maxdepth 1 -mindepth 1 -type d ! -name Public | head -1)
wineserver -k >/dev/null 2>&1
export MORVADEMO_HOST_LOG=$work/window-host.log
: >"$MORVADEMO_HOST_LOG"
(cd "$profile" && timeout 120 xvfb-run -a -n 160 -s '-screen 0 1024x768x24' bash -c '
  log=$MORVADEMO_HOST_LOG out=$1
  wine "$2" --no-setup --start torus 2>"$out/window.err" &
  for _ in $(seq 600); do grep -q " land " "$log" && break; sleep 0.1; done
  w=$(xdotool search --sync --name "^morvademo" | head -1)
  xprop -id "$w" _NET_WM_ICON | head -1 >"$out/window-icon"
  xdotool key --window "$w" F12
  for _ in $(seq 300); do
    xprop -id "$w" _NET_WM_NAME >"$out/window-title"
    grep -q "screenshot in" "$out/window-title" && break
    sleep 0.1
  done
  wineserver -k' _ "$work" "$installed/morvademo.exe" >/dev/null 2>&1)
unset MORVADEMO_HOST_LOG
# xprop shows each backslash of the title doubled.
shot_in_pictures() {
  [[ -f $profile/Pictures/morvademo/shot-0001.png ]] || { echo "   no $profile/Pictures/morvademo/shot-0001.png"; return 1; }
  grep -qF 'screenshot in C:\\users\\' "$work/window-title" && grep -qF '\\Pictures\\morvademo"' "$work/window-title" ||
    { echo "   title: $(cat "$work/window-title")"; false; }
}
check "window: an icon on it (the native test checks it is ours)" grep -q "Icon (" "$work/window-icon"
check "window: F12 from the user's folder lands in Pictures\\morvademo, as the title says" shot_in_pictures

check "Wine wrote no menu entries into the test's home" \
  bash -c "[[ -z \$(find '$HOME' -path '*applications*' -name '*.desktop' 2>/dev/null) ]]"

echo "$passed passed, $failed failed"
[[ $failed -eq 0 ]]
