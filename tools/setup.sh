#!/usr/bin/env bash
# Installs the Debian 12 packages the demo needs to build, test and export
# video. As root it runs apt-get; otherwise it prints the exact command.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libopenmpt-dev libgtest-dev libbenchmark-dev
          zlib1g-dev libfreetype-dev fonts-dejavu-core libxmp-dev ffmpeg)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth xdotool x11-utils)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "These packages are missing: ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
