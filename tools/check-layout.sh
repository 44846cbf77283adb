#!/usr/bin/env bash
# Keeps the layout's boundaries: SDL only in src/platform, the module player
# only in src/sound, and no OS, clock, thread or stdio headers in the demo's
# own modules (they reach the machine through src/platform/machine.h).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
report() { echo "layout: $1"; status=1; }

while IFS= read -r hit; do report "SDL outside src/platform: $hit"; done \
  < <(grep -rn -E '#include\s*[<"]SDL' src --include='*.cpp' --include='*.h' | grep -v '^src/platform/')
while IFS= read -r hit; do report "the player library outside src/sound: $hit"; done \
  < <(grep -rn -E '#include\s*[<"](libopenmpt|xmp)' src --include='*.cpp' --include='*.h' | grep -v '^src/sound/')
while IFS= read -r hit; do report "OS or clock header in a demo module: $hit"; done \
  < <(grep -rn -E '#include\s*<(unistd\.h|sys/|fcntl\.h|signal\.h|chrono|thread|mutex|condition_variable|ctime|cstdio|stdio\.h|iostream|fstream|filesystem)' \
        src/driver src/gfx src/scenes src/torus src/sound)
[ $status -eq 0 ] && echo "layout: boundaries kept"
exit $status
