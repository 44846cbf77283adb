#!/usr/bin/env bash
# Sets up, builds and runs every test: the release suite, then the suite and
# a whole run under AddressSanitizer + UndefinedBehaviorSanitizer, a live run
# under ThreadSanitizer with every fuzz target running beside it for 60 s,
# then the Windows program, cross-built, packed and run under Wine, and last
# the web page: wasm under node and the page in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh --test
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
tools/ci-sanitizers.sh all --with-fuzz 60
ctest --preset release -j"$(nproc)"
tools/windows.sh --test
tools/web.sh --test
