#!/usr/bin/env bash
# The headless run against its floor: the program's whole virtual run beside
# bench/mix_floor (the module mixed and written as the program does, and
# nothing else), in side-by-side rounds whose order rotates, so a machine
# busy with other work loads each alike. Prints each round and, for each
# program, the median of its ratios to the floor of the same round.
#   bench/floor-ratio.sh [--build DIR] [--rounds N] [--quick-floor]
#                        [--program PATH]... [OUTPUTS]
# OUTPUTS: wav+log (the default: --frame-log and --wav), log (the frame log
# alone) or wav. --program (repeatable) times other builds of the program
# in the same rounds, against the same data; the default is the build's.
# --quick-floor loads the floor's module without the whole-song simulation,
# as the program does.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build/release
rounds=7
outputs=wav+log
quick=()
programs=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --rounds|--pairs) rounds=$2; shift 2 ;;
    --quick-floor) quick=(--quick-load); shift ;;
    --program) programs+=("$2"); shift 2 ;;
    wav+log|log|wav) outputs=$1; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "floor-ratio.sh: unknown argument $1" >&2; exit 64 ;;
  esac
done
[[ ${#programs[@]} -gt 0 ]] || programs=("$build/morvademo")
floor=$build/bench/mix_floor
for f in "${programs[@]}" "$floor"; do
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
"${programs[0]}" --seed 1 --pace none --data "$build/data" --wav "$work/count.wav" >/dev/null 2>&1
slices=$((($(stat -c %s "$work/count.wav") - 44) / 2520))
rm -f "$work/count.wav"

# Microseconds one command takes, its output thrown away.
time_of() {
  local start end
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  end=${EPOCHREALTIME/./}
  echo $((end - start))
}
# Slot 0 is the floor, slot k the k-th program.
time_slot() {
  if [[ $1 -eq 0 ]]; then
    time_of "$floor" "$build/data/tamrisko.s3m" "$slices" "$work/floor.wav" "${quick[@]}"
  else
    time_of "${programs[$1 - 1]}" "${run_args[@]}"
  fi
}

count=$((${#programs[@]} + 1))
for ((k = 0; k < count; ++k)); do time_slot "$k" >/dev/null; done  # page caches warm for all
declare -A ratios
printf '%-6s %10s' round "floor ms"
for ((k = 1; k < count; ++k)); do printf ' %16s' "$(basename "${programs[$k - 1]}")"; done
echo
for ((i = 1; i <= rounds; ++i)); do
  declare -a us=()
  for ((j = 0; j < count; ++j)); do
    k=$(((i + j) % count))
    us[$k]=$(time_slot "$k")
  done
  printf '%-6s %10.1f' "$i" "$(awk -v a="${us[0]}" 'BEGIN { print a / 1000 }')"
  for ((k = 1; k < count; ++k)); do
    r=$(awk -v a="${us[$k]}" -v b="${us[0]}" 'BEGIN { printf "%.3f", a / b }')
    ratios[$k]+="$r "
    printf ' %9.1f %6s' "$(awk -v a="${us[$k]}" 'BEGIN { print a / 1000 }')" "$r"
  done
  echo
done
echo "outputs $outputs, $slices slices, floor${quick:+ with quick load}; median ratio to the floor:"
for ((k = 1; k < count; ++k)); do
  median=$(printf '%s\n' ${ratios[$k]} | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "  ${programs[$k - 1]}: $median"
done
