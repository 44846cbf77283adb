#!/usr/bin/env bash
# The headless run against its floor: the program's whole virtual run beside
# bench/mix_floor (the module mixed and written as the program does, and
# nothing else), in side-by-side pairs whose order alternates, so a machine
# busy with other work loads both alike. Prints each pair and the median of
# the ratios.
#   bench/floor-ratio.sh [--build DIR] [--pairs N] [--quick-floor] [OUTPUTS]
# OUTPUTS: wav+log (the default: --frame-log and --wav), log (the frame log
# alone) or wav. --quick-floor loads the floor's module with the whole-song
# simulation skipped, as the program does.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
pairs=7
outputs=wav+log
quick=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --quick-floor) quick=(--quick-load); shift ;;
    wav+log|log|wav) outputs=$1; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "floor-ratio.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
program=$build/morvademo
floor=$build/bench/mix_floor
for f in "$program" "$floor"; do
  [[ -x $f ]] || { echo "floor-ratio.sh: $f is not built (cmake --build --preset release)" >&2; exit 66; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run_args=(--seed 1 --pace none --data "$build/data")
case $outputs in
  wav+log) run_args+=(--frame-log "$work/run.log" --wav "$work/run.wav") ;;
  log) run_args+=(--frame-log "$work/run.log") ;;
  wav) run_args+=(--wav "$work/run.wav") ;;
esac

# The slices the run mixes: its WAV's samples, 630 frames of 4 bytes each.
"$program" --seed 1 --pace none --data "$build/data" --wav "$work/count.wav" >/dev/null 2>&1
slices=$((($(stat -c %s "$work/count.wav") - 44) / 2520))
rm -f "$work/count.wav"

micros() { local t=${EPOCHREALTIME/./}; echo "$t"; }
time_program() {
  local start end
  start=$(micros)
  "$program" "${run_args[@]}" >/dev/null 2>&1
  end=$(micros)
  echo $((end - start))
}
time_floor() {
  local start end
  start=$(micros)
  "$floor" "$build/data/tamrisko.s3m" "$slices" "$work/floor.wav" "${quick[@]}"
  end=$(micros)
  echo $((end - start))
}

time_program >/dev/null  # page caches warm for both
ratios=()
printf '%-5s %10s %10s %7s\n' pair "run ms" "floor ms" ratio
for ((i = 1; i <= pairs; ++i)); do
  if ((i % 2)); then
    a=$(time_program); b=$(time_floor)
  else
    b=$(time_floor); a=$(time_program)
  fi
  r=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.3f", a / b }')
  ratios+=("$r")
  printf '%-5s %10.1f %10.1f %7s\n' "$i" "$(awk -v a="$a" 'BEGIN{print a/1000}')" \
    "$(awk -v b="$b" 'BEGIN{print b/1000}')" "$r"
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
echo "outputs $outputs, $slices slices, floor${quick:+ with quick load}: median ratio $median"
