#!/usr/bin/env bash
# Installs the Debian packages Varrow needs (only those missing), then
# configures and builds the project in ./build. Quiet when nothing is missing.
# Usage: scripts/setup.sh [extra cmake arguments...]; VARROW_JOBS limits parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-declarative-dev qt6-webengine-dev qt6-webchannel-dev libjs-leaflet
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev
  libpulse-dev pulseaudio pulseaudio-utils
  nlohmann-json3-dev libcli11-dev libssl-dev libsqlite3-dev
  googletest libgtest-dev libgmock-dev
  ffmpeg xvfb xauth x11-utils xdotool fonts-dejavu-core fonts-wqy-microhei
  jq bc time
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

BUILD_DIR="${VARROW_BUILD_DIR:-build}"
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
fi
# The progress lines are dropped; with pipefail a failed build still fails the script.
cmake --build "$BUILD_DIR" -- -j"${VARROW_JOBS:-$(nproc)}" | { grep -Ev '^\[[0-9]+/[0-9]+\] ' || true; }
