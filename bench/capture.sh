#!/usr/bin/env bash
# The captures' figures, side by side in one run (a benchmark, not a test):
#   bench/capture.sh [--before PROGRAM] [--sizes "640x400 1600x1200 2880x2160"] [--fps "70 60"]
#
# Video: for each size and rate, the whole run rendered (--render, seed 1)
# against ffmpeg alone doing the same encode from the same input: the frames
# and the sound the program hands ffmpeg are recorded once per rate by a
# stand-in ffmpeg, then the real ffmpeg is run on those files with the very
# arguments the program gave it. Wall times, their ratio, the file's size.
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
    -h|--help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

# The stand-in that records what ffmpeg is handed: its arguments, one a line,
# and both pipes, read at once.
mkdir -p "$work/recorder"
cat >"$work/recorder/ffmpeg" <<EOF
#!/bin/bash
printf "%s\\n" ffmpeg "\$@" >"$work/args.txt"
cat <&3 >"$work/sound.raw" & cat >"$work/frames.raw"; wait
EOF
chmod +x "$work/recorder/ffmpeg"

echo "video: the whole run, seed 1 (wall seconds; ratio = render / ffmpeg alone)"
printf '%-10s %4s %9s %13s %6s %9s\n' size fps render "ffmpeg alone" ratio "file MB"
for fps in $rates; do
  for size in $sizes; do
    options=(--video-size "$size" --video-fps "$fps")
    PATH="$work/recorder:$PATH" "$program" "${run[@]}" "${options[@]}" --render "$work/recorded.mp4" >/dev/null 2>&1 || true
    render=$(seconds "$program" "${run[@]}" "${options[@]}" --render "$work/v.mp4")
    megabytes=$(echo "scale=1; $(stat -c %s "$work/v.mp4") / 1000000" | bc)
    # The same arguments, the pipes replaced by the recorded files.
    mapfile -t args <"$work/args.txt"
    for i in "${!args[@]}"; do
      [[ ${args[$i]} == pipe:0 ]] && args[$i]=$work/frames.raw
      [[ ${args[$i]} == pipe:3 ]] && args[$i]=$work/sound.raw
    done
    args[-1]=$work/alone.mp4
    alone=$(seconds "${args[@]}")
    printf '%-10s %4s %9.2f %13.2f %6.2f %9s\n' "$size" "$fps" "$render" "$alone" \
      "$(echo "scale=3; $render / $alone" | bc)" "$megabytes"
    rm -f "$work/v.mp4" "$work/alone.mp4"
  done
done
rm -f "$work/frames.raw" "$work/sound.raw"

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
