#!/usr/bin/env bash
# Builds the fuzz targets with clang 16 (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), makes their seed corpora and runs every target
# for SECONDS seconds, as many at once as there are cores.
#   fuzz/run.sh [SECONDS]          (default 60)
#   fuzz/run.sh --packages         only install clang 16 where it is missing
#   fuzz/run.sh --build            only build the targets
# FUZZ_JOBS=N runs N targets at a time; FUZZ_TARGETS="a b" only those.
# Installs clang-16 and libclang-rt-16-dev when missing (as root; otherwise
# it prints the command). Each target's corpus grows in build/fuzz/corpus/;
# an input that breaks a target is kept in build/fuzz/findings/<target>/.
# Keep such an input as tests/regression/<target>/<name> with its outcome in
# tests/regression/outcomes.txt: the test suite then replays it.
# Exits 1 when a target found something.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
packages_only=0 build_only=0
[[ $seconds == --packages ]] && packages_only=1 seconds=0
[[ $seconds == --build ]] && build_only=1 seconds=0
[[ "$seconds" =~ ^[0-9]+$ ]] || { echo "usage: fuzz/run.sh [SECONDS|--packages]" >&2; exit 64; }

tools/setup.sh
if ! command -v clang++-16 >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-16-dev 2>/dev/null |
    grep -q "install ok installed"; then
  if [[ $(id -u) -eq 0 ]]; then
    echo "Installing: clang-16 libclang-rt-16-dev"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends clang-16 libclang-rt-16-dev
  else
    echo "The fuzz targets need clang 16: sudo apt-get install clang-16 libclang-rt-16-dev" >&2
    exit 1
  fi
fi

[[ $packages_only -eq 1 ]] && exit 0

jobs="${FUZZ_JOBS:-$(nproc)}"
build=build/fuzz
cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 >/dev/null
nice -n 10 cmake --build "$build" -j"$jobs" >/dev/null
[[ $build_only -eq 1 ]] && exit 0

targets=(pcx_load pcx_load_clipped pcx_read pcx_palette tunnel_map light torus_object sound_module)
if [[ -n "${FUZZ_TARGETS:-}" ]]; then read -r -a targets <<<"$FUZZ_TARGETS"; fi

rm -rf "$build/seeds" "$build/logs"
"$build/make_seeds" "$build/seeds" "$build/data"
mkdir -p "$build/logs"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/seeds/$t"
  [[ -d "fuzz/corpus/$t" ]] && cp -r "fuzz/corpus/$t/." "$build/seeds/$t/"
  [[ -d "tests/regression/$t" ]] && cp -r "tests/regression/$t/." "$build/seeds/$t/"
done

# One target: new inputs go to its corpus, the seeds are read as well.
run_target() {
  local t="$1" seconds="$2" build="$3"
  nice -n 10 "$build/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$build/findings/$t/" \
    "$build/corpus/$t" "$build/seeds/$t" >"$build/logs/$t.log" 2>&1
  echo $? >"$build/logs/$t.rc"
}
export -f run_target

echo "Fuzzing ${#targets[@]} targets for ${seconds} s each, ${jobs} at a time"
started=$SECONDS
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$@"' _ {} "$seconds" "$build"

status=0
printf '%-18s %12s %8s %8s %8s  %s\n' target executions exec/s cov ft result
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  rc="$(cat "$build/logs/$t.rc" 2>/dev/null || echo 1)"
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
  last="$(grep -E '^#[0-9]+' "$log" | tail -1)"
  cov="$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")"
  ft="$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")"
  result=ok
  if [[ "$rc" != 0 ]]; then
    result="FOUND (exit $rc): $(ls "$build/findings/$t" | head -1)"
    status=1
  fi
  printf '%-18s %12s %8s %8s %8s  %s\n' "$t" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
for t in "${targets[@]}"; do
  if [[ "$(cat "$build/logs/$t.rc" 2>/dev/null || echo 1)" != 0 ]]; then
    echo "---- $t: $build/logs/$t.log"
    grep -E 'ERROR|SUMMARY|demo-fuzz|runtime error|Test unit written' "$build/logs/$t.log" | head -20
  fi
done
echo "fuzzing took $((SECONDS - started)) s"
exit $status
