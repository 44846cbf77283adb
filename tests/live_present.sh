#!/usr/bin/env bash
# The window's picture as a person sees it, in an X server with GLX (run it
# under xvfb-run with a screen of at least 1280x1024): the program paused in
# the torus scene at --scale 4 (1280x960), the window grabbed from X in the
# sharp look and, after the C key, in the CRT look; the on-screen display on
# Space and on H. Raw RGB grabs and the host's log are left in OUT for
# tests/test_live_present.cpp to judge:
#   host.log             the host's own event log (MORVADEMO_HOST_LOG)
#   sharp.rgb, crt.rgb   the window, paused, in each look (1280x960)
#   keys.rgb             the window with the keys' help over it
#   frame.rgb            the emulated screen itself (F12's 320x200 shot)
#   shot-4x3.rgb         F12's 4:3 shot (1600x1200), taken in the CRT look
#   errors               what did not happen as it should
# With "fallback" GL cannot load: the CPU's scaler draws a 640x480 window,
# grabbed as sharp.rgb; then the window is made 9000x9000, past what the
# scaler draws, and its size after that is left in size-after.
# With "restart", under a window manager (twm), the back key restarts the
# program: the window's place before and after is left in place-before and
# place-after.
# usage: live_present.sh PROGRAM DATA OUT [fallback|restart]
set -u
program=$1 data=$2 out=$3 mode=${4:-looks}
log=$out/host.log
export MORVADEMO_HOST_LOG=$log
cd "$out" || exit 1

fail() { echo "$1" >>"$out/errors"; }
# Waits until the host log holds at least N lines of EVENT (10 s at most).
wait_log() {
  local event=$1 n=$2 count
  for _ in $(seq 1 200); do
    count=$(grep -cE "^[0-9]* $event( |$)" "$log" 2>/dev/null)
    (( ${count:-0} >= n )) && return 0
    sleep 0.05
  done
  fail "no $n x '$event' in the host log"
  return 1
}
# Waits until the on-screen display's last line in the log is "osd off"
# and the host has shown a frame since (it logs the change before the
# picture without the display reaches the screen: a busy machine is slow
# to draw it).
wait_osd_off() {
  local off shown
  for _ in $(seq 1 200); do
    off=$(grep -nE "^[0-9]* osd " "$log" | tail -1)
    shown=$(grep -nE "^[0-9]* shown " "$log" | tail -1)
    [[ $off == *" osd off" && -n $shown ]] && (( ${shown%%:*} > ${off%%:*} )) && return 0
    sleep 0.05
  done
  fail "the on-screen display stayed on"
  return 1
}
window() { xdotool search --sync --class morvademo | head -1; }
grab() { import -window "$(window)" -depth 8 "rgb:$out/$1.rgb"; }
press() { xdotool key --window "$(window)" "$@"; }
# Grabs NAME until it differs from (or, with "same", equals) REFERENCE: the
# picture is redrawn a moment after the host logs the change.
grab_until() {
  local name=$1 how=$2 reference=$3
  for _ in $(seq 1 50); do
    grab "$name"
    if cmp -s "$out/$name.rgb" "$out/$reference.rgb"; then [[ $how == same ]] && return 0
    else [[ $how == differs ]] && return 0; fi
    sleep 0.1
  done
  fail "$name never $how from $reference"
  return 1
}

if [[ $mode == restart ]]; then
  twm >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  "$program" --no-setup --seed 1 --data "$data" --start wobble >"$out/stdout" 2>"$out/stderr" &
  pid=$!
  wait_log land 1
  place() { xwininfo -id "$(window)" | grep "Absolute upper-left" >"$out/place-$1"; }
  place before
  sleep 3.5                # the scene began over 3 s ago: back to its own start
  press b
  wait_log land 2
  wait_log placed 1        # the window manager placed the new window; put back
  sleep 0.5
  place after
  kill -TERM "$pid"
  wait "$pid"
  kill $wm
  exit 0
fi

scale=4
[[ $mode == fallback ]] && { scale=2; export SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1; }
"$program" --no-setup --seed 1 --data "$data" --start torus --scale $scale >"$out/stdout" 2>"$out/stderr" &
pid=$!
wait_log land 1
press space
wait_log "osd Paused" 1
wait_osd_off
grab sharp
grab_until sharp-again same sharp
if [[ $mode == looks ]]; then
  press h
  wait_log "osd keys" 1
  grab_until keys differs sharp
  press h
  wait_log "osd off" 2
  grab_until unchanged same sharp
  press c
  wait_log "look crt" 1
  wait_osd_off
  grab_until crt differs sharp
fi
press F12
shot=
for _ in $(seq 1 100); do
  shot=$(sed -n 's/^.*: screenshot //p' "$out/stderr" | head -1)
  [[ -n $shot && -s $shot ]] && break
  sleep 0.05
done
# The shot at 320x200, whatever size it was written at (whole factors).
convert "$shot" -filter point -resize '320x200!' -depth 8 "rgb:$out/frame.rgb" || fail "no screenshot"
# The 4:3 shot beside it, where the program writes one (in the CRT look
# while the look is on).
wide=${shot%.png}-4x3.png
[[ -s $wide ]] && convert "$wide" -depth 8 "rgb:$out/shot-4x3.rgb"
if [[ $mode == fallback ]]; then
  xdotool windowsize "$(window)" 9000 9000
  for _ in $(seq 1 100); do grep -q "larger than the software scaler" "$out/stderr" && break; sleep 0.05; done
  sleep 0.3
  xwininfo -id "$(window)" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}' >"$out/size-after"
fi
kill -TERM "$pid"
wait "$pid"
echo $? >"$out/rc"
