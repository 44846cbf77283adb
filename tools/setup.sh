#!/usr/bin/env bash
# Installs the Debian 12 packages the demo needs to build, test and export
# video. As root it runs apt-get; otherwise it prints the exact command.
#   tools/setup.sh [--test] [--sources] [PACKAGE ...]
#   --test      also what the live window tests need
#   --sources   also Debian's source packages (a deb-src entry for bookworm
#               main), for the builds that compile libraries from them
#   PACKAGE     more packages, for the page, Windows and package scripts
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl2-dev libpulse-dev libopenmpt-dev libgtest-dev libbenchmark-dev
          zlib1g-dev libdeflate-dev libspng-dev libfreetype-dev fonts-dejavu-core libxmp-dev ffmpeg)
sources=0
for arg in "$@"; do
  case $arg in
    --test) packages+=(xvfb xauth xdotool x11-utils)  # the live window tests drive and kill the window
            # the window's looks grabbed and compared, the shader checked, the
            # A/V probe's private sound server and its recorder
            # and a window manager for the restart's place
            packages+=(imagemagick glslang-tools pulseaudio pulseaudio-utils libx11-dev libxext-dev twm) ;;
    --sources) sources=1; packages+=(dpkg-dev) ;;
    -*) echo "setup.sh: unknown option $arg" >&2; exit 64 ;;
    *) packages+=("$arg") ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
have_sources() { apt-cache showsrc libopenmpt 2>/dev/null | grep -q '^Package:'; }
need_sources=0
[[ $sources -eq 1 ]] && ! have_sources && need_sources=1
[[ ${#missing[@]} -eq 0 && $need_sources -eq 0 ]] && exit 0

if [[ $(id -u) -ne 0 ]]; then
  if [[ ${#missing[@]} -gt 0 ]]; then
    echo "These packages are missing: ${missing[*]}" >&2
    echo "Install them with:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
  fi
  [[ $need_sources -eq 1 ]] &&
    echo "Debian's source packages are needed: add a deb-src entry for bookworm main to APT's sources, then run sudo apt-get update" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
if [[ $need_sources -eq 1 ]] &&
   ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same archive as the binary packages, for apt-get source.
  uris=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
  echo "Adding Debian's source packages to APT (/etc/apt/sources.list.d/morvademo-deb-src.sources)"
  cat >/etc/apt/sources.list.d/morvademo-deb-src.sources <<EOF
Types: deb-src
URIs: ${uris:-http://deb.debian.org/debian}
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
fi
apt-get update -qq
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
