#!/usr/bin/env bash
# Installs the Debian packages Drivetown builds and runs with. Does nothing when
# every package is already present; uses sudo when not run as root.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libbullet-dev          # rigid bodies, collision, triggers, joints
  libsdl2-dev            # window, events, input devices, audio device
  libepoxy-dev           # OpenGL function loading
  libimgui-dev           # interface drawing
  libsqlite3-dev         # preference store
  libenet-dev            # room service transport
  nlohmann-json3-dev     # content files
  libglm-dev             # maths
  libstb-dev             # PNG writing for screenshots
  fonts-dejavu-core      # interface font
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri   # windowed tests on machines without a display
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
