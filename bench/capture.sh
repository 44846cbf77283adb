#!/usr/bin/env bash
# The captures' figures, side by side in one run (a benchmark, not a test):
#   bench/capture.sh [--before PROGRAM] [--sizes "640x400 1600x1200 2880x2160"] [--fps "70 60"]
#
# Video: for each size and rate, the whole run rendered (--render, seed 1)
# against ffmpeg alone doing the same encodes from the same input: the frames
# and the samples the program hands its two encoders are recorded by a
# stand-in ffmpeg, then the real ffmpeg is run on those files with the very
# arguments the program gave it: the two encoders side by side, then the
# copying join, as the program runs them. Wall times, their ratio, the
# file's size.
# With --before, an older build's whole 640x400 render is timed beside this
# one's.
# PNG frames: every 4th displayed frame of the run written (--png-frames),
# this build against --before; the time a frame is the difference from the
# same run without PNG frames. Files go to a scratch directory removed at
# the end. JOBS-free: ffmpeg takes the cores it wants, as a user's would.
set -euo pipefail
cd "$(dirname "$0")/.."
program=$PWD/build/release/morvademo
before=""
sizes="640x400 1600x1200 2880x2160"
rates="70 60"
while [[ $# -gt 0 ]]; do
  case $1 in
    --before) before=$(realpath "$2"); shift 2 ;;
    --sizes) sizes=$2; shift 2 ;;
    --fps) rates=$2; shift 2 ;;
    -h|--help) sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "capture.sh: unknown option $1 (try --help)" >&2; exit 64 ;;
  esac
done
[[ -x $program ]] || { echo "capture.sh: build first (cmake --build --preset release)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "capture.sh: needs ffmpeg" >&2; exit 69; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run=(--seed 1 --no-setup --data "$PWD/build/release/data")

seconds() {  # seconds COMMAND...: its wall time, its output thrown away
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || { echo "capture.sh: failed: $*" >&2; exit 1; }
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# The stand-in that records what each ffmpeg call is handed: its arguments,
# one a line, and its standard input (the frames, or the samples).
mkdir -p "$work/recorder"
cat >"$work/recorder/ffmpeg" <<EOF
#!/bin/bash
case " \$* " in
  *" rawvideo "*) call=picture ;;
  *" copy "*) call=join ;;
  *) call=sound ;;
esac
printf "%s\\\\n" ffmpeg "\$@" >"$work/args-\$call.txt"
cat >"$work/input-\$call.raw"
EOF
chmod +x "$work/recorder/ffmpeg"

# recorded CALL INPUT OUTPUT: the recorded call with its pipe replaced by
# INPUT, the tracks it names by the outputs of the calls before it here, and
# its output by OUTPUT.
recorded() {
  local call=$1 input=$2 output=$3 i
  local -a args
  mapfile -t args <"$work/args-$call.txt"
  for i in "${!args[@]}"; do
    [[ ${args[$i]} == - ]] && args[$i]=$input
    [[ ${args[$i]} == *.picture.nut.part ]] && args[$i]=$work/alone-picture.nut
    [[ ${args[$i]} == *.sound.nut.part ]] && args[$i]=$work/alone-sound.nut
  done
  args[-1]=$output
  "${args[@]}"
}
# The program's three ffmpeg calls on the recorded input, as it runs them:
# the two encoders side by side, then the join.
alone() {
  recorded picture "$work/input-picture.raw" "$work/alone-picture.nut" &
  local picture=$!
  recorded sound "$work/input-sound.raw" "$work/alone-sound.nut"
  wait "$picture"
  recorded join /dev/null "$work/alone.video"
}

echo "video: the whole run, seed 1 (wall seconds; ratio = render / ffmpeg alone)"
printf '%-10s %4s %9s %13s %6s %9s\n' size fps render "ffmpeg alone" ratio "file MB"
for fps in $rates; do
  for size in $sizes; do
    options=(--video-size "$size" --video-fps "$fps")
    PATH="$work/recorder:$PATH" "$program" "${run[@]}" "${options[@]}" --render "$work/recorded.mp4" >/dev/null 2>&1 || true
    render=$(seconds "$program" "${run[@]}" "${options[@]}" --render "$work/v.mp4")
    megabytes=$(echo "scale=1; $(stat -c %s "$work/v.mp4") / 1000000" | bc)
    alone_s=$(seconds alone)
    printf '%-10s %4s %9.2f %13.2f %6.2f %9s\n' "$size" "$fps" "$render" "$alone_s" \
      "$(echo "scale=3; $render / $alone_s" | bc)" "$megabytes"
    rm -f "$work"/v.mp4 "$work"/alone* "$work"/recorded.mp4 "$work"/input-*.raw
  done
done

if [[ -n $before ]]; then
  echo "the whole 640x400 render, this build against $before (wall seconds)"
  for build in "$before" "$program"; do
    printf '  %-60s %6.2f\n' "$build" "$(seconds "$build" "${run[@]}" --render "$work/v.mp4")"
    rm -f "$work/v.mp4"
  done
fi

echo "PNG frames: every 4th displayed frame of the run (ms a frame, bytes a frame)"
frames=$(seq -s, 4 4 5336)
count=$(echo "$frames" | tr ',' '\n' | wc -l)
for build in ${before:+"$before"} "$program"; do
  bare=$(seconds "$build" "${run[@]}" --frame-log /dev/null)
  rm -rf "$work/png"
  with=$(seconds "$build" "${run[@]}" --frame-log /dev/null --png-frames "$frames" --png-dir "$work/png")
  bytes=$(du -sb "$work/png" | cut -f1)
  printf '  %-60s %6.2f ms %8d bytes\n' "$build" "$(echo "scale=4; ($with - $bare) * 1000 / $count" | bc)" \
    "$((bytes / count))"
done
