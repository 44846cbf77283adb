#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, then the suite and
# a whole run under AddressSanitizer + UndefinedBehaviorSanitizer, a live run
# under ThreadSanitizer with every fuzz target running beside it, the Debian
# package, unpacked into a temporary root and tested, then the Windows
# program, cross-built, packed and run under Wine, and last the web page:
# wasm under node and the page in headless Chromium.
#
# The packages and the native release build come first, one at a time;
# then five lanes run side by side, each into its own log under
# build/check/, printed whole when all have ended:
#   asan        tools/ci-sanitizers.sh asan: the suite and a whole run
#   tsan        tools/ci-sanitizers.sh tsan: the runs, the fuzz targets beside
#   suite       the release suite, then tools/package.sh --test
#   windows     tools/windows.sh --test
#   page        tools/web.sh --test
# Much of each lane waits on real clocks (live windows, Wine, the browser),
# so side by side they take little more than the longest one. The tests
# hold on a busy machine; the lanes' compilers run at a lower priority so
# the timed checks come first.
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
  -h|--help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

lane_asan() { tools/ci-sanitizers.sh asan; }
lane_tsan() { tools/ci-sanitizers.sh tsan --with-fuzz "$fuzz_seconds"; }
# The A/V figure is measured on its own, after the rest of the suite and the
# package, so neither the suite's own tests nor the lanes' builds (most are
# done by then) load the machine it measures on.
lane_suite() {
  ctest --preset release -j"$(nproc)" -E '^AvSync\.' &&
    tools/package.sh --test &&
    ctest --preset release -R '^AvSync\.' --output-on-failure
}
lane_windows() { tools/windows.sh --test; }
lane_page() { tools/web.sh --test; }
lanes=(asan tsan suite windows page)

logs=build/check
mkdir -p "$logs"
declare -A pid
stop_lanes() {
  for name in "${!pid[@]}"; do kill -TERM -- "-${pid[$name]}" 2>/dev/null || true; done
}
trap 'stop_lanes; exit 130' INT
trap 'stop_lanes; exit 143' TERM

if [[ $one_by_one -eq 1 ]]; then
  for name in "${lanes[@]}"; do
    echo "== lane $name"
    "lane_$name"
  done
  echo "every lane passed"
  exit 0
fi

for name in "${lanes[@]}"; do
  # A session of its own, so a stop ends the lane's whole tree.
  setsid bash -c "$(declare -f "lane_$name"); fuzz_seconds=$fuzz_seconds
    lane_$name; rc=\$?; echo \$SECONDS >'$logs/$name.seconds'
    echo 'processor time of the lane (user, system; then its children):'; times; exit \$rc" \
    >"$logs/$name.log" 2>&1 </dev/null &
  pid[$name]=$!
  echo "== lane $name started (log: $logs/$name.log)"
done

failed=()
declare -A took status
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
  exit 1
fi
echo "every lane passed"
