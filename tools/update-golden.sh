#!/usr/bin/env bash
# Rewrites the committed golden runs from the release build. Run it only on
# purpose (a change to a scene or to the generated data) and give the reason
# in the commit that updates them.
set -euo pipefail
cd "$(dirname "$0")/.."
demo=build/release/morvademo
out=tests/golden
"$demo" --seed 1 --frame-log "$out/seed1-pace-period.log" --wav /tmp/golden.wav >/dev/null
"$demo" --seed 1 --pace none --frame-log "$out/seed1-pace-none.log" >/dev/null
"$demo" --seed 1 --scenes torus --frame-log "$out/seed1-torus.log" --wav /tmp/golden-torus.wav >/dev/null
crc() {
  python3 - "$1" "$2" <<'PY'
import sys, zlib
data = open(sys.argv[1], 'rb').read()
open(sys.argv[2], 'w').write('%08x %d\n' % (zlib.crc32(data), len(data)))
PY
}
crc /tmp/golden.wav "$out/seed1-pace-period.wav.crc"
crc /tmp/golden-torus.wav "$out/seed1-torus.wav.crc"
rm -f /tmp/golden.wav /tmp/golden-torus.wav
