#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, then the suite and
# a whole run under AddressSanitizer + UndefinedBehaviorSanitizer, a live run
# under ThreadSanitizer with every fuzz target running beside it, the Debian
# package, unpacked into a temporary root and tested, then the Windows
# program, cross-built, packed and run under Wine, and last the web page:
# wasm under node and the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
# Every fuzz target runs a minute where 8 or more cores run them side by
# side; on a smaller machine proportionally less (15 s on 2 cores, where 8
# targets at 60 s would take 4 minutes), so CI keeps to its time there.
cores=$(nproc)
fuzz_seconds=$((cores >= 8 ? 60 : cores * 60 / 8))
((fuzz_seconds >= 15)) || fuzz_seconds=15
tools/ci-sanitizers.sh all --with-fuzz "$fuzz_seconds"
ctest --preset release -j"$(nproc)"
tools/package.sh --test
tools/windows.sh --test
tools/web.sh --test
