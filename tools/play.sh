#!/usr/bin/env bash
# Sets up, builds (release) and plays the demo; arguments go to the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
exec build/release/morvademo "$@"
