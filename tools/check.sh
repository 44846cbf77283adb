#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, then the suite and
# a whole run under AddressSanitizer + UndefinedBehaviorSanitizer, a live run
# under ThreadSanitizer with every fuzz target running beside it, the Debian
# package, unpacked into a temporary root and tested, then the Windows
# program, cross-built, packed and run under Wine, and last the web page:
# wasm under node and the page in headless Chromium.
#
# The packages and the native release build come first, one at a time.
# Then three phases, each of lanes side by side, each lane into its own log
# under build/check/, printed whole when the phase's lanes have ended:
#   builds  the sanitizers' presets, the fuzz targets, the Windows program
#           and its packs, the page, the Debian package (compilers at nice 10)
#   tests   asan: the ASan suite and a whole run; tsan: the TSan runs with
#           the fuzz targets beside; suite: the release suite, then the
#           package's tests; windows: the runs under Wine (each lane's
#           build is done, so it only checks that)
#   timing  the page's tests, then the A/V figure, on a machine left quiet
# Much of the tests phase waits on real clocks (live windows, Wine, the
# browser), so side by side its lanes take little more than the longest.
#   tools/check.sh [--one-by-one]   (--one-by-one: the lanes in turn, as
#                                   on fewer than 8 cores)
set -euo pipefail
cd "$(dirname "$0")/.."

# Side by side where there are cores for it; on a small machine the lanes'
# builds would only take turns, and its timed checks would wait on them.
one_by_one=$(($(nproc) < 8))
case "${1:-}" in
  "") ;;
  --one-by-one) one_by_one=1 ;;
  -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *) echo "check.sh: unknown option $1 (try --help)" >&2; exit 64 ;;
esac

# Every lane's packages, before any lane runs: apt-get takes one lock.
tools/setup.sh --test
tools/package.sh --packages
tools/windows.sh --packages
tools/web.sh --packages
fuzz/run.sh --packages

cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
# The lanes' scripts take this build as it is rather than each building it
# again at once in the same directory.
export MORVADEMO_NATIVE_BUILT=1

# Every fuzz target runs a minute where 8 or more cores run them side by
# side; on a smaller machine proportionally less (15 s on 2 cores, where 8
# targets at 60 s would take 4 minutes), so CI keeps to its time there.
cores=$(nproc)
fuzz_seconds=$((cores >= 8 ? 60 : cores * 60 / 8))
((fuzz_seconds >= 15)) || fuzz_seconds=15

lane_sanitizer_builds() { tools/ci-sanitizers.sh all --build-only; }
lane_fuzz_build() { fuzz/run.sh --build; }
lane_windows_build() { tools/windows.sh; }
lane_page_build() { tools/web.sh; }
lane_package_build() { tools/package.sh; }
lane_asan() { tools/ci-sanitizers.sh asan; }
lane_tsan() { tools/ci-sanitizers.sh tsan --with-fuzz "$fuzz_seconds"; }
lane_suite() { ctest --preset release -j"$(nproc)" -E '^AvSync\.' && tools/package.sh --test; }
lane_windows() { tools/windows.sh --test; }
# The page's checks, then the A/V figure, on a machine the other lanes have
# left. Both hold beside busy loops too; here the seek times and the A/V
# offsets they print are the program's figures, not the other lanes' load.
lane_timing() { tools/web.sh --test && ctest --preset release -R '^AvSync\.' --output-on-failure; }
phases=(builds tests timing)
lanes_builds=(sanitizer_builds fuzz_build windows_build page_build package_build)
lanes_tests=(asan tsan suite windows)
lanes_timing=(timing)

logs=build/check
mkdir -p "$logs"
declare -A pid
stop_lanes() {
  for name in "${!pid[@]}"; do kill -TERM -- "-${pid[$name]}" 2>/dev/null || true; done
}
trap 'stop_lanes; exit 130' INT
trap 'stop_lanes; exit 143' TERM

# Runs one phase's lanes side by side; prints their logs; false when one failed.
run_phase() {
  local phase=$1 name rc ended
  local -n lanes=lanes_$phase
  local failed=()
  declare -A took status
  echo "== phase $phase"
  for name in "${lanes[@]}"; do
    # A session of its own, so a stop ends the lane's whole tree.
    setsid bash -c "$(declare -f "lane_$name"); fuzz_seconds=$fuzz_seconds
      lane_$name; rc=\$?; echo \$SECONDS >'$logs/$name.seconds'
      echo 'processor time of the lane (user, system; then its children):'; times; exit \$rc" \
      >"$logs/$name.log" 2>&1 </dev/null &
    pid[$name]=$!
    echo "== lane $name started (log: $logs/$name.log)"
  done
  while ((${#pid[@]} > 0)); do
    rc=0
    wait -n -p ended "${pid[@]}" || rc=$?
    for name in "${!pid[@]}"; do [[ ${pid[$name]} == "$ended" ]] && break; done
    unset "pid[$name]"
    took[$name]=$(cat "$logs/$name.seconds" 2>/dev/null || echo "?")
    status[$name]=$rc
    echo "== lane $name ended with $rc after ${took[$name]} s"
    [[ $rc -eq 0 ]] || failed+=("$name")
  done
  for name in "${lanes[@]}"; do
    echo
    echo "======== lane $name: exit ${status[$name]}, ${took[$name]} s ========"
    cat "$logs/$name.log"
  done
  echo
  if [[ ${#failed[@]} -gt 0 ]]; then
    echo "check.sh: these lanes failed: ${failed[*]} (their logs are above)" >&2
    return 1
  fi
}

for phase in "${phases[@]}"; do
  if [[ $one_by_one -eq 1 ]]; then
    declare -n in_turn=lanes_$phase
    for name in "${in_turn[@]}"; do
      echo "== lane $name"
      "lane_$name"
    done
    unset -n in_turn
  else
    run_phase "$phase" || exit 1
  fi
done
echo "every lane passed"
