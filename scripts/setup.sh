#!/usr/bin/env bash
# Installs what building, running and testing VALMO needs on Debian.
# Only packages that are missing are installed; root or sudo is needed then.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libv4l-dev libv4l-0
  xvfb xauth xdotool imagemagick x11-utils python3 xclip fonts-dejavu-core
  desktop-file-utils appstream dpkg-dev file groff-base
)
# The libFuzzer targets and their sanitizers (scripts/fuzz.sh).
packages+=(clang libclang-rt-14-dev libfuzzer-14-dev)
# The simulated webcam encodes its MJPEG frames with libjpeg(-turbo).
packages+=(libjpeg62-turbo-dev)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
