#!/usr/bin/env bash
# The live window's CPU, as a benchmark: the demo played for SECONDS (from
# the start, SDL's dummy sound) under Xvfb at 640x480 (a window), 1920x1080
# and 3840x2160 (full screen), on the graphics card's path (Mesa's GL; with
# no GPU here its llvmpipe threads do the card's work on the CPU) and on the
# CPU scaler's fallback (GL made unloadable). For each it prints the
# process's CPU as a share of one core, the same without llvmpipe's threads,
# the main thread alone, the same without llvmpipe from the 5th second on
# (the start-up, its driver loaded and shaders compiled, left out), and the
# presents' own mean costs from the host's log (upload, draw call, buffer
# swap); last the CRT look on the card's path.
#   tools/live-cpu.sh [SECONDS] [--build DIR] [--program FILE [--only 640x480]]
# --program measures another build (an older one, say); --only one size.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=20 build=build/release program= only=
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --program) program=$(realpath "$2"); shift 2 ;;
    --only) only=$2; shift 2 ;;
    *) seconds=$1; shift ;;
  esac
done
program=${program:-$PWD/$build/morvademo}
[[ $seconds =~ ^[0-9]+$ ]] && ((seconds > 5)) || { echo "live-cpu.sh: SECONDS is a whole number above 5" >&2; exit 64; }
[[ -x $program ]] || { echo "live-cpu.sh: build $build first" >&2; exit 69; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

# A thread's time on a CPU so far, in ns (the scheduler's own count).
cpu_of() { awk '{print $1}' "$1" 2>/dev/null || echo 0; }

# The process's threads' CPU in ns: all, llvmpipe's, the main thread's.
threads_cpu() {
  local pid=$1 all=0 llvm=0 main=0 t c name
  for t in /proc/$pid/task/*; do
    c=$(cpu_of "$t/schedstat"); name=$(cat "$t/comm" 2>/dev/null)
    all=$((all + ${c:-0}))
    [[ $name == llvmpipe-* ]] && llvm=$((llvm + ${c:-0}))
    [[ ${t##*/} == "$pid" ]] && main=${c:-0}
  done
  echo "$all $llvm $main"
}

measure() {
  local label=$1 screen=$2 path=$3; shift 3
  [[ -n $only && $label != "$only" ]] && return 0
  Xvfb -displayfd 3 -screen 0 "${screen}x24" +extension GLX -nolisten tcp 3>"$T/display" 2>/dev/null &
  local xvfb=$!
  for _ in $(seq 100); do [[ -s $T/display ]] && break; sleep 0.05; done
  local env=(DISPLAY=:$(cat "$T/display") SDL_AUDIODRIVER=dummy MORVADEMO_HOST_LOG=$T/host.log)
  [[ $path == cpu ]] && env+=(SDL_OPENGL_LIBRARY=/nonexistent/libGL.so.1)
  : >"$T/host.log"
  env "${env[@]}" "$program" --no-setup --seed 1 "$@" >/dev/null 2>"$T/err" &
  local pid=$!
  sleep 5
  local early all llvm main
  early=$(threads_cpu $pid)
  sleep $((seconds - 5))
  read -r all llvm main < <(threads_cpu $pid)
  kill -TERM $pid; wait $pid || true
  kill $xvfb; wait $xvfb 2>/dev/null || true
  local costs taken
  costs=$(sed -n 's/^[0-9]* presents //p' "$T/host.log")
  taken=$(sed -n 's/^[0-9]* present //p' "$T/host.log" | head -1)
  awk -v l="$label" -v p="$path" -v a=$all -v g=$llvm -v m=$main -v s=$seconds -v e="$early" -v c="$costs" -v t="$taken" \
    'BEGIN {split(e, x, " "); k = 1e9
            printf "%-13s %-4s all %5.1f %%  without llvmpipe %5.1f %%  main thread %5.1f %%  from 5 s %5.1f %%  presents %s  (%s)\n",
            l, p, 100*a/k/s, 100*(a-g)/k/s, 100*m/k/s, 100*((a-g)-(x[1]-x[2]))/k/(s-5), c == "" ? "-" : c, t}'
}

echo "CPU over $seconds s of the demo from its start, as a share of one core:"
for path in gpu cpu; do
  measure 640x480 1024x768 $path --scale 2
  measure 1920x1080 1920x1080 $path --fullscreen
  measure 3840x2160 3840x2160 $path --fullscreen
done
# What the CRT look costs beside the sharp one.
measure 640x480-crt 1024x768 gpu --scale 2 --look crt
measure 1920x1080-crt 1920x1080 gpu --fullscreen --look crt
