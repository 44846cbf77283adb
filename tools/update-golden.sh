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
python3 - "$out/seed1-pace-period.wav.crc" <<'PY'
import sys, zlib
data = open('/tmp/golden.wav', 'rb').read()
open(sys.argv[1], 'w').write('%08x %d\n' % (zlib.crc32(data), len(data)))
PY
rm -f /tmp/golden.wav
