#!/usr/bin/env bash
# How long each scene takes to show its first picture under `--scenes X`,
# live, in a fresh X server (Xvfb) with SDL's dummy sound: the time from the
# start to the frame the jump lands on, as the program logs it, and from the
# start until the X screen first shows anything but black, grabbed from
# outside (an upper bound: a grab takes a few tens of milliseconds).
# usage: tools/scene-start-times.sh [PROGRAM]   (default build/release/morvademo)
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "${1:-build/release/morvademo}")
if [[ -z "${DISPLAY:-}" || "${SCENE_TIMES_IN_X:-}" != 1 ]]; then
  export SCENE_TIMES_IN_X=1 SDL_AUDIODRIVER=dummy
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$0" "$program"
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The brightest luma of the X screen now, 0..255.
brightest() {
  ffmpeg -loglevel error -f x11grab -i "$DISPLAY" -frames:v 1 \
    -vf signalstats,metadata=print:key=lavfi.signalstats.YMAX:file=- -f null - |
    sed -n 's/^lavfi.signalstats.YMAX=//p'
}

printf '%-8s %12s %12s\n' scene "logged (ms)" "seen (ms)"
for scene in title wobble tunnel1 mask tunnel2 torus light; do
  log=$scratch/$scene.log
  start=$(date +%s%N)
  MORVADEMO_HOST_LOG=$log "$program" --no-setup --scenes "$scene" >/dev/null 2>&1 &
  pid=$!
  seen=-
  while (($(date +%s%N) - start < 5000000000)); do
    if (($(brightest) > 16)); then
      seen=$((($(date +%s%N) - start) / 1000000))
      break
    fi
  done
  kill -TERM "$pid"
  wait "$pid" || true
  logged=$(sed -n 's/^\([0-9]*\) land .*/\1/p' "$log" | head -1)
  printf '%-8s %12s %12s\n' "$scene" "${logged:--}" "$seen"
done
