#!/usr/bin/env bash
# Measures how far the window's picture is from its sound as heard: the
# program plays into a private PulseAudio server's null sink under Xvfb;
# the sink's monitor is recorded and the window grabbed 200 times a second
# on one clock (tools/avsync), and both are matched against a headless run's
# frames and WAV. Each start is: --start tunnel1, a pause and a resume, two
# skips (PageDown) to the mask and tunnel two. Prints, per start, the offset
# (sound minus picture, in ms: negative when the sound comes first) after
# the start, after the resume and after each landing, then a summary.
#   tools/av-sync.sh [--starts N] [--build DIR] [--program FILE] [--keep DIR]
#                    [-- PROGRAM OPTIONS]
# --program measures another build of the program (an older one, say) with
# this build's probe and data.
# Needs pulseaudio, pulseaudio-utils, xvfb, xdotool, x11-utils and ffmpeg
# (tools/setup.sh --test). Exit 0 when every stretch was measured.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release starts=10 keep= program= extra=()
while (($#)); do
  case $1 in
    --starts) starts=$2; shift 2 ;;
    --build) build=$(realpath "$2"); shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    --) shift; extra=("$@"); break ;;
    *) echo "av-sync.sh: unknown option $1" >&2; exit 64 ;;
  esac
done
[[ $build == /* ]] || build=$PWD/$build
program=${program:-$build/morvademo} probe=$build/tools/avsync data=$build/data
for tool in pulseaudio parec pacat pactl Xvfb xdotool xwininfo ffmpeg; do
  command -v "$tool" >/dev/null || { echo "av-sync.sh: needs $tool (tools/setup.sh --test)" >&2; exit 69; }
done
[[ -x $program && -x $probe ]] || { echo "av-sync.sh: build $build first" >&2; exit 69; }

T=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [[ -n ${PULSE_STARTED:-} ]] && pactl exit 2>/dev/null || true
  if [[ -n $keep ]]; then mkdir -p "$keep" && cp -a "$T"/. "$keep"/; fi
  rm -rf "$T"
}
trap cleanup EXIT

# A sound server of our own: private home and runtime directory, a null
# sink at the demo's rate, never exiting while idle.
export HOME=$T/home XDG_RUNTIME_DIR=$T/run
mkdir -m 700 -p "$HOME" "$XDG_RUNTIME_DIR"
pulseaudio -D --exit-idle-time=-1 --system=false -n --log-target=file:"$T/pulse.log" \
  --load="module-null-sink sink_name=demo_null rate=44100" --load=module-native-protocol-unix
PULSE_STARTED=1
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink demo_null
# An idle null sink runs at a 2 s latency. A low-latency recording of its
# monitor and a low-latency stream of silence keep it at a few milliseconds
# from 3 s before the first start to the end: the server's latency figure
# for the program's stream (its buffer plus the sink's) then describes what
# the monitor hears, which is when the sink renders, not when a sound card
# would play.
parec -d demo_null.monitor --latency-msec=2 --raw >/dev/null &
pids+=($!)
pacat --latency-msec=2 --rate=44100 --channels=2 --format=s16le </dev/zero &
pids+=($!)
sleep 3

# An X server with GLX, on a free display.
Xvfb -displayfd 3 -screen 0 1024x768x24 +extension GLX -nolisten tcp 3>"$T/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [[ -s $T/display ]] && break; sleep 0.05; done
export DISPLAY=:$(cat "$T/display")

# The headless run: its frames from tunnel one to past tunnel two's start,
# its frame log and its WAV.
first=2200 last=3600
mkdir -p "$T/ref/png"
"$program" --seed 1 --data "$data" --frame-log "$T/ref/frame.log" --wav "$T/ref/ref.wav" \
  --png-dir "$T/ref/png" --png-frames "$(seq -s, $first $last)" >/dev/null 2>"$T/ref/err"
ffmpeg -loglevel error -start_number $first -i "$T/ref/png/frame-%d.png" -f rawvideo -pix_fmt rgb24 "$T/ref/ref.rgb"
rm -r "$T/ref/png"
echo $first >"$T/ref/ref.first"

# The fresh server's first stream is a warm-up, not measured: under load
# its first seconds run off what the server settles to for every stream
# after it, as a user's long-running server has.
SDL_AUDIODRIVER=pulseaudio timeout -s TERM 3 "$program" --no-setup --seed 1 --data "$data" --start tunnel1 \
  --scale 2 >/dev/null 2>&1 || true

status=0
for i in $(seq 1 "$starts"); do
  live=$T/start-$i
  mkdir -p "$live"
  mkfifo "$live/fifo"
  "$probe" stamp "$live/sound" <"$live/fifo" &
  recorder=$!
  parec -d demo_null.monitor --latency-msec=2 --raw --format=s16le --rate=44100 --channels=2 >"$live/fifo" &
  parec=$!
  pids+=($parec)
  MORVADEMO_HOST_LOG=$live/host.log SDL_AUDIODRIVER=pulseaudio "$program" --no-setup --seed 1 --data "$data" \
    --start tunnel1 --scale 2 "${extra[@]}" >/dev/null 2>"$live/err" &
  demo=$!
  pids+=($demo)
  id=$(xdotool search --sync --class morvademo | head -1)
  xwininfo -id "$id" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w, h}' >"$live/window.size"
  "$probe" grab "$id" "$live/grabs.bin" 10 &
  grabber=$!
  for _ in $(seq 200); do grep -q " land " "$live/host.log" 2>/dev/null && break; sleep 0.05; done
  sleep 1.8
  xdotool key --window "$id" space
  sleep 0.6
  xdotool key --window "$id" space
  sleep 1.8
  xdotool key --window "$id" Next
  sleep 1.8
  xdotool key --window "$id" Next
  sleep 1.8
  kill -TERM $demo 2>/dev/null || true
  wait $demo || true
  kill $grabber 2>/dev/null || true
  wait $grabber 2>/dev/null || true
  kill $parec 2>/dev/null || true
  wait $recorder 2>/dev/null || true
  echo "start $i"
  "$probe" analyse "$T/ref" "$live" | tee "$live/offsets" || status=1
done
echo "summary (ms, sound minus picture):"
for kind in start resume landing; do
  grep -h "^$kind .* offset " "$T"/start-*/offsets 2>/dev/null | awk -v k=$kind '
    {o=$5+0; n++; s+=o; if (n==1||o<lo) lo=o; if (n==1||o>hi) hi=o}
    END {if (n) printf "  %-8s n %d  mean %+.1f  min %+.1f  max %+.1f  spread %.1f\n", k, n, s/n, lo, hi, hi-lo}'
done
exit $status
