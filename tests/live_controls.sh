#!/usr/bin/env bash
# Drives the live host in an X server (run it under xvfb-run) as a person
# would: key presses arrive as X key events (xdotool), the window title is
# read from X (xprop), the screen is grabbed from X (ffmpeg). What it saw is
# left in OUT for tests/test_live_controls.cpp to judge:
#   host.log  the host's own event log (MORVADEMO_HOST_LOG)
#   landed    "WHAT R MODE FRAMECOUNT ROW VIDEO DAC" per jump (scenes)
#   title-*   window titles, *.png screen grabs, heard.raw the sound played
#             and *.size its length at moments,
#   geometry-* the window's place, rc, stdout, stderr, errors,
#   past-end-* what a --start past the demo's end says and its exit code
# usage: live_controls.sh PROGRAM DATA OUT scenes|after-last|keys|closing
set -u
program=$1 data=$2 out=$3 what=$4
log=$out/host.log
export MORVADEMO_HOST_LOG=$log

# Waits until the host log holds at least N lines of EVENT (a word, or the
# word and its first fields) (10 s at most).
wait_log() {
  local event=$1 n=$2 count
  for _ in $(seq 1 200); do
    count=$(grep -cE "^[0-9]* $event( |$)" "$log" 2>/dev/null)
    (( ${count:-0} >= n )) && return 0
    sleep 0.05
  done
  echo "no $n x '$event' in the host log" >>"$out/errors"
  return 1
}
# Waits until the on-screen display is off again (its last line in the host
# log is "osd off"), so that a grab shows the picture alone (10 s at most).
wait_osd_off() {
  for _ in $(seq 1 200); do
    [[ $(grep -E "^[0-9]* osd " "$log" | tail -1) == *" osd off" ]] && return 0
    sleep 0.05
  done
  echo "the on-screen display stayed on" >>"$out/errors"
  return 1
}
window() { xdotool search --sync --class morvademo | head -1; }
title() { xprop -id "$(window)" _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//' >"$out/title-$1"; }
grab() { ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$out/$1.png"; }
press() { xdotool key --window "$(window)" "$@"; }
sound_size() { stat -c %s "$SDL_DISKAUDIOFILE" >"$out/$1.size"; }
place() { xwininfo -id "$(window)" | grep -E "Absolute upper-left|Width|Height" >"$out/geometry-$1"; }

case $what in
scenes)
  # Each scene on its own, a moment, and the mask after the set-up dialogue
  # (answered with Enter three times), from the start: the frame each jump
  # lands on.
  for target in title wobble tunnel1 mask tunnel2 torus light 20 dialogue; do
    : >"$log"
    case $target in
      20) choice=(--no-setup --start 20) ;;
      dialogue) choice=(--scenes mask) ;;
      *) choice=(--no-setup --scenes "$target") ;;
    esac
    "$program" --seed 1 --data "$data" "${choice[@]}" >/dev/null 2>>"$out/stderr" &
    pid=$!
    if [[ $target == dialogue ]]; then
      sleep 0.5
      for _ in 1 2 3; do
        press Return
        sleep 0.2
      done
    fi
    wait_log land 1
    kill -TERM "$pid"
    wait "$pid"
    grep -m1 "^[0-9]* land " "$log" | sed "s/^[0-9]* land [^ ]* /$target /" >>"$out/landed"
  done
  ;;
keys)
  "$program" --no-setup --seed 1 --data "$data" --start wobble >"$out/stdout" 2>"$out/stderr" &
  pid=$!
  wait_log land 1
  title wobble
  xdotool windowsize "$(window)" 800 600
  xdotool windowmove "$(window)" 40 50
  sleep 0.3
  place before
  press minus                # 3 dB down, which the back key keeps
  wait_log volume 1
  press n                    # the next scene: tunnel one
  wait_log land 2
  sleep 0.3
  press b                    # within 3 s of its start: back to the one before
  wait_log land 3            # a fresh program, jumped to the picture warp
  place after
  title restarted
  sleep 0.3
  press space                # pause
  wait_log pause 1
  title paused
  sleep 0.2
  sound_size paused-from
  wait_osd_off
  grab paused-1
  sleep 0.6
  grab paused-2
  sound_size paused-to
  press space                # and on
  wait_log resume 1
  sound_size resumed
  sleep 0.3
  grab playing
  sleep 0.7
  press Pause                # the Pause key pauses and goes on as Space does
  wait_log pause 2
  press Pause
  wait_log resume 2
  press m                    # mute
  wait_log volume 2
  sleep 0.2
  sound_size muted-from
  sleep 0.5
  sound_size muted-to
  press m minus minus        # sound again, 9 dB down
  wait_log volume 5
  sleep 0.2
  title volume
  press plus KP_Add equal minus m  # up three steps, one down, and muted
  wait_log volume 10
  cp "$SDL_DISKAUDIOFILE" "$out/heard.raw"  # a restart starts the file afresh
  sleep 1.2                  # more than 3 s into the picture warp
  press F11                  # full screen, which the back key keeps too
  wait_log fullscreen 1
  press Prior                # back to its own start
  wait_log land 4
  title full
  # Esc held, as the demo reads it to end a scene: the pause key's press and
  # release between must not take its place as the last scan code.
  xdotool keydown --window "$(window)" Escape
  wait_log "key 01" 1
  press space
  wait_log pause 3
  press Pause
  wait_log resume 3
  xdotool keyup --window "$(window)" Escape
  wait_log "key 81" 1
  kill -TERM "$pid"
  wait "$pid"
  echo $? >"$out/rc"
  ;;
after-last)
  # After the last listed scene (its own fade shown), the steps left out and
  # their fades are jumped through to the closing picture.
  : >"$log"
  "$program" --no-setup --seed 1 --data "$data" --scenes torus >/dev/null 2>>"$out/stderr" &
  pid=$!
  wait_log land 2
  kill -TERM "$pid"
  wait "$pid"
  grep "^[0-9]* land " "$log" | sed "s/^[0-9]* land //" >"$out/landed"
  grep "^[0-9]* jump " "$log" | sed "s/^[0-9]* jump //" >"$out/jumps"
  ;;
closing)
  "$program" --no-setup --seed 1 --data "$data" --start torus >"$out/stdout" 2>"$out/stderr" &
  pid=$!
  wait_log land 1
  press n n                  # twice at once: past the light scene
  wait_log land 2
  press Next                 # on the closing picture: to the end
  wait "$pid"
  echo $? >"$out/rc"
  # --start past the demo's end: the run ends by itself, and says so.
  "$program" --no-setup --seed 1 --data "$data" --start 100 >/dev/null 2>"$out/past-end-stderr"
  echo $? >"$out/past-end-rc"
  ;;
esac
