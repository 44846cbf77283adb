#!/usr/bin/env bash
# The sanitizer runs:
#   asan  the `asan` preset (AddressSanitizer + UndefinedBehaviorSanitizer):
#         the whole test suite, then one whole run under the virtual clock
#         with its frame log and WAV.
#   tsan  the `tsan` preset (ThreadSanitizer): one whole virtual run, whose
#         music is mixed ahead on a thread of its own, then one whole live
#         run under Xvfb with SDL's dummy audio driver, where the timer
#         thread, the audio callback and the main thread share the clock and
#         the row timeline.
#   tools/ci-sanitizers.sh [asan|tsan|all] [--with-fuzz SECONDS] [--build-only]
# The default is all. --build-only builds the presets and runs nothing. --with-fuzz runs fuzz/run.sh SECONDS while the live
# run plays (it waits on the real clock and leaves the cores mostly idle).
# TSAN_SCENES=LIST passes --scenes LIST to the live run to shorten it.
# A sanitizer report fails the step: every report stops the program.
set -euo pipefail
cd "$(dirname "$0")/.."

what=all
fuzz_seconds=""
build_only=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    asan | tsan | all) what="$1" ;;
    --build-only) build_only=1 ;;
    --with-fuzz)
      fuzz_seconds="${2:-}"
      shift
      [[ "$fuzz_seconds" =~ ^[0-9]+$ ]] || { echo "--with-fuzz wants seconds" >&2; exit 64; }
      ;;
    *) echo "usage: tools/ci-sanitizers.sh [asan|tsan|all] [--with-fuzz SECONDS] [--build-only]" >&2; exit 64 ;;
  esac
  shift
done

tools/setup.sh --test
jobs="$(nproc)"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

step() { echo "== $*"; }
took() { echo "   ($((SECONDS - $1)) s)"; }

if [[ "$what" != tsan ]]; then
  t=$SECONDS
  step "asan: build"
  cmake --preset asan >/dev/null
  nice -n 10 cmake --build --preset asan -j"$jobs" >/dev/null
  took $t
fi
if [[ "$what" != tsan && $build_only -eq 0 ]]; then
  t=$SECONDS
  step "asan: the test suite"
  ctest --preset asan -j"$jobs" --timeout 600
  took $t

  t=$SECONDS
  step "asan: a whole run under the virtual clock"
  status=0
  build/asan/morvademo --seed 1 --no-setup --frame-log "$scratch/asan.log" --wav "$scratch/asan.wav" \
    >"$scratch/asan.out" 2>"$scratch/asan.err" || status=$?
  if [[ $status -ne 0 || -s "$scratch/asan.err" ]]; then
    echo "the run ended with $status" >&2
    cat "$scratch/asan.err" >&2
    exit 1
  fi
  tail -1 "$scratch/asan.out"
  echo "   $(wc -l <"$scratch/asan.log") frames, $(stat -c %s "$scratch/asan.wav") bytes of sound"
  took $t
fi

# The live run; its exit status goes to $scratch/tsan.rc.
live_run() {
  local status=0 scenes=()
  [[ -n "${TSAN_SCENES:-}" ]] && scenes=(--scenes "$TSAN_SCENES")
  SDL_AUDIODRIVER=dummy TSAN_OPTIONS="suppressions=$PWD/tools/tsan.supp" timeout -k 10 600 \
    xvfb-run -a -n 120 -s '-screen 0 1024x768x24' build/tsan/morvademo --no-setup "${scenes[@]}" \
    >"$scratch/tsan.out" 2>"$scratch/tsan.err" || status=$?
  echo "$status" >"$scratch/tsan.rc"
}

fuzz_status=0
if [[ "$what" != asan ]]; then
  t=$SECONDS
  step "tsan: build"
  cmake --preset tsan >/dev/null
  nice -n 10 cmake --build --preset tsan -j"$jobs" --target morvademo >/dev/null
  took $t
fi
if [[ "$what" != asan && $build_only -eq 0 ]]; then
  t=$SECONDS
  step "tsan: a whole virtual run, the music mixed ahead on a thread of its own"
  status=0
  build/tsan/morvademo --seed 1 --no-setup --frame-log "$scratch/tsan.log" --wav "$scratch/tsan.wav" \
    >"$scratch/tsan-virtual.out" 2>"$scratch/tsan-virtual.err" || status=$?
  if [[ $status -ne 0 || -s "$scratch/tsan-virtual.err" ]]; then
    echo "the virtual run ended with $status" >&2
    cat "$scratch/tsan-virtual.err" >&2
    exit 1
  fi
  echo "   $(wc -l <"$scratch/tsan.log") frames, $(stat -c %s "$scratch/tsan.wav") bytes of sound"
  took $t

  t=$SECONDS
  step "tsan: a whole live run under Xvfb, dummy audio"
  if [[ -n "$fuzz_seconds" ]]; then
    live_run &
    live=$!
    fuzz/run.sh "$fuzz_seconds" || fuzz_status=$?
    wait "$live"
  else
    live_run
  fi
  status="$(cat "$scratch/tsan.rc")"
  if [[ $status -ne 0 ]] || grep -q "ThreadSanitizer" "$scratch/tsan.err"; then
    echo "the live run ended with $status" >&2
    cat "$scratch/tsan.err" >&2
    exit 1
  fi
  tail -1 "$scratch/tsan.out"
  if [[ -s "$scratch/tsan.err" ]]; then sed 's/^/   stderr: /' "$scratch/tsan.err"; fi
  took $t
elif [[ -n "$fuzz_seconds" && $build_only -eq 0 ]]; then
  fuzz/run.sh "$fuzz_seconds" || fuzz_status=$?
fi
if [[ $fuzz_status -ne 0 ]]; then
  echo "the fuzz targets found something (see above)" >&2
  exit 1
fi
if [[ $build_only -eq 1 ]]; then echo "sanitizer builds done"; else echo "sanitizer runs passed"; fi
