#!/usr/bin/env bash
# Keeps the layout's boundaries that the build's libraries cannot say (the
# libraries already keep SDL2 to the live host, zlib to the virtual host and
# libopenmpt to the sound kit): SDL only in src/platform, the module player
# only in src/sound, no OS, clock, thread or stdio headers in the demo's own
# modules (they reach the machine through src/platform/machine.h), the OS
# headers of the platform only in its os_*.cpp, no include from the platform
# up into the layers above it, and the sound kit below the graphics unit.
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
while IFS= read -r hit; do report "OS header outside the platform's OS file: $hit"; done \
  < <(grep -rn -E '#include\s*<(unistd\.h|sys/|fcntl\.h|signal\.h|spawn\.h|windows\.h|io\.h)' src/platform src/main.cpp | grep -v -E '^src/platform/os_[a-z_]+\.cpp:')
while IFS= read -r hit; do report "the platform includes a layer above it: $hit"; done \
  < <(grep -rn -E '#include\s*"(driver|gfx|scenes|sound|torus)/' src/platform)
while IFS= read -r hit; do report "the sound kit includes the graphics unit or a scene: $hit"; done \
  < <(grep -rn -E '#include\s*"(driver|gfx|scenes|torus)/' src/sound)
[ $status -eq 0 ] && echo "layout: boundaries kept"
exit $status
