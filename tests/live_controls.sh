#!/usr/bin/env bash
# Drives the live host in an X server (run it under xvfb-run) as a person
# would: key presses arrive as X key events (xdotool), the window title is
# read from X (xprop), the screen is grabbed from X (ffmpeg). It never
# sleeps for a set time: each step waits for what the last one caused (a
# line in the host's log, a title, a window's size, the sound file growing),
# so a loaded machine only makes it slower. What it saw is left in OUT for
# tests/test_live_controls.cpp to judge:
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

# Each wait gives up after this many seconds, with a line in "errors".
patience=90

# Runs the test (a command) every 50 ms until it holds; says WHAT in
# "errors" when it has not held within the patience.
wait_until() {
  local what=$1 deadline=$((SECONDS + patience))
  shift
  until "$@"; do
    if ((SECONDS >= deadline)); then
      echo "waited ${patience} s for $what" >>"$out/errors"
      return 1
    fi
    sleep 0.05
  done
}
# The host log holds at least N lines of EVENT (a word, or the word and its
# first fields).
log_has() { (($(grep -cE "^[0-9]* $1( |$)" "$log" 2>/dev/null) >= $2)); }
wait_log() { wait_until "$2 x '$1' in the host log" log_has "$1" "$2"; }
window() { xdotool search --sync --class morvademo | head -1; }
title_now() { xprop -id "$(window)" _NET_WM_NAME | sed 's/^[^"]*"//; s/"$//'; }
title_has() { [[ $(title_now) == *"$1"* ]]; }
# The title once it shows TEXT (the host logs a key's event before it sets
# the title), kept as title-NAME.
title() {
  wait_until "a title with '$2'" title_has "$2"
  title_now >"$out/title-$1"
}
# The demo time the title shows, in seconds.
title_seconds() {
  local t
  t=$(title_now 2>/dev/null | grep -oE '[0-9]{2}:[0-9]{2}' | head -1)
  if [[ -z $t ]]; then echo 0; else echo $((10#${t%:*} * 60 + 10#${t#*:})); fi
}
title_past() { (($(title_seconds) >= $1)); }
grab() { ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 "$out/$1.png"; }
# The on-screen display, where the host has one, is off: its last line in
# the host log, if any, is "osd off" (so a grab shows the picture alone).
osd_off() {
  local last
  last=$(grep -E "^[0-9]* osd " "$log" | tail -1)
  [[ -z $last || $last == *" osd off" ]]
}
# A grab, taken again until it differs from the one named.
grab_differs() { grab "$1" && ! cmp -s "$out/$1.png" "$out/$2.png"; }
# A grab, taken again until two in a row are the same: the picture as it
# stands once the host has shown its last frame.
grab_again() { cp "$out/$1.png" "$out/$1-before.png" && grab "$1" && cmp -s "$out/$1.png" "$out/$1-before.png"; }
grab_settled() { grab "$1" && wait_until "the picture standing still" grab_again "$1"; }
press() { xdotool key --window "$(window)" "$@"; }
sound_now() { stat -c %s "$SDL_DISKAUDIOFILE"; }
sound_size() { sound_now >"$out/$1.size"; }
sound_past() { (($(sound_now) >= $(cat "$out/$1.size") + $2)); }
place() { xwininfo -id "$(window)" | grep -E "Absolute upper-left|Width|Height" >"$out/geometry-$1"; }
placed() {
  [[ $(xwininfo -id "$(window)" | awk '/Absolute upper-left X/ {x = $NF} /Absolute upper-left Y/ {y = $NF}
         /Width/ {w = $NF} /Height/ {h = $NF} END {print x, y, w, h}') == "$*" ]]
}

case $what in
scenes)
  # Each scene on its own, a moment, and the mask after the set-up dialogue
  # (answered with Enter three times once it waits for keys), from the
  # start: the frame each jump lands on.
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
      wait_log dialogue 1
      press Return Return Return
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
  title wobble "Picture warp"
  xdotool windowsize "$(window)" 800 600
  xdotool windowmove "$(window)" 40 50
  wait_until "the window at 40,50, 800x600" placed 40 50 800 600
  place before
  press minus                # 3 dB down, which the back key keeps
  wait_log volume 1
  press n                    # the next scene: tunnel one
  wait_log land 2
  press b                    # within 3 s of its start: back to the one before
  wait_log land 3            # a fresh program, jumped to the picture warp
  place after
  title restarted "volume -3 dB"
  press space                # pause
  wait_log pause 1
  title paused "paused"
  sound_size paused-from
  wait_until "the on-screen display off" osd_off
  grab_settled paused-1
  wait_until "40 KB of sound while paused" sound_past paused-from 40000
  grab paused-2
  sound_size paused-to
  press space                # and on
  wait_log resume 1
  sound_size resumed
  wait_until "the on-screen display off" osd_off
  wait_until "the picture moving again" grab_differs playing paused-1
  # More than a second of play: two steps of the title's clock.
  resumed_at=$(title_seconds)
  wait_until "the demo time past $((resumed_at + 2)) s" title_past $((resumed_at + 2))
  press Pause                # the Pause key pauses and goes on as Space does
  wait_log pause 2
  press Pause
  wait_log resume 2
  press m                    # mute
  wait_log volume 2
  sound_size muted-from
  wait_until "40 KB of sound while muted" sound_past muted-from 40000
  sound_size muted-to
  press m minus minus        # sound again, 9 dB down
  wait_log volume 5
  title volume "volume -9 dB"
  press plus KP_Add equal minus m  # up three steps, one down, and muted
  wait_log volume 10
  cp "$SDL_DISKAUDIOFILE" "$out/heard.raw"  # a restart starts the file afresh
  # More than 3 s into the picture warp (its first frame is at 22.09 s).
  wait_until "the demo time past 26 s" title_past 26
  press F11                  # full screen, which the back key keeps too
  wait_log fullscreen 1
  press Prior                # back to its own start
  wait_log land 4
  title full "muted"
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
