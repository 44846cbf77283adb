#!/usr/bin/env bash
# The window as a desktop shows it (run it under xvfb-run): its icon, where
# F12 puts a screenshot when the program starts in a folder it cannot write
# to, and the process's name after the back key restarts it. What it saw is
# left in OUT for tests/test_desktop.cpp to judge:
#   icon           the window's _NET_WM_ICON, as xprop prints it
#   title-shot     the window's title just after F12 (title-later: once its
#                  word on the screenshot has gone)
#   name-before, name-after, name-faked   the name (comm) of the window's
#                  _NET_WM_PID process before and after the back key, and
#                  after it in a run started with a false argv[0]
#   errors         what went wrong on the way
# usage: live_desktop.sh PROGRAM DATA OUT START_DIR
# HOME is the test's own; the program is started in START_DIR.
set -u
program=$1 data=$2 out=$3 start_dir=$4
log=$out/host.log
export MORVADEMO_HOST_LOG=$log

# Waits until the host log holds at least N lines of EVENT (a minute at most:
# a loaded machine is slow to start a window).
wait_log() {
  local event=$1 n=$2 count
  for _ in $(seq 1 1200); do
    count=$(grep -cE "^[0-9]* $event( |$)" "$log" 2>/dev/null)
    (( ${count:-0} >= n )) && return 0
    sleep 0.05
  done
  echo "no $n x '$event' in the host log" >>"$out/errors"
  return 1
}
# The window of process PID (the one the back key's restart left, the same
# process id), once it is mapped.
window() { xdotool search --sync --onlyvisible --pid "$1" --class morvademo | head -1; }
process_name() {  # the name of the process the window says it belongs to
  local pid
  pid=$(xprop -id "$(window "$1")" _NET_WM_PID | awk '{print $3}')
  cat "/proc/$pid/comm" >"$out/$2"
}
# Waits until the window's title holds TEXT, or with "!" no longer holds it
# (a minute at most).
wait_title() {
  local pid=$1 text=$2 file=$3 without=${4:-}
  for _ in $(seq 1 1200); do
    xprop -id "$(window "$pid")" _NET_WM_NAME >"$out/$file"
    if grep -qF -- "$text" "$out/$file"; then [[ -z $without ]] && return 0; else [[ -n $without ]] && return 0; fi
    sleep 0.05
  done
  echo "the title never ${without:+stopped }holding '$text'" >>"$out/errors"
  return 1
}

cd "$start_dir" || { echo "cannot enter $start_dir" >>"$out/errors"; exit 1; }
: >"$log"
"$program" --no-setup --seed 1 --data "$data" --start wobble >/dev/null 2>"$out/stderr" &
pid=$!
wait_log land 1
xprop -id "$(window $pid)" _NET_WM_ICON >"$out/icon"
process_name $pid name-before
xdotool key --window "$(window $pid)" F12
wait_title $pid "screenshot in" title-shot
wait_title $pid "screenshot in" title-later !  # its word goes after 3 s
xdotool key --window "$(window $pid)" b
wait_log land 2
process_name $pid name-after
kill -TERM $pid
wait $pid

# Started under a name that is another program's: the restart runs the
# program file itself, never what that name finds on PATH.
: >"$log"
bash -c 'exec -a sh "$@"' _ "$program" --no-setup --seed 1 --data "$data" --start wobble >/dev/null 2>>"$out/stderr" &
pid=$!
wait_log land 1
xdotool key --window "$(window $pid)" b
wait_log land 2
process_name $pid name-faked
kill -TERM $pid
wait $pid
exit 0
