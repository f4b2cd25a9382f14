#!/usr/bin/env bash
# Installs what building, running and testing Kavrel R72 needs on Debian 12.
# Only installs packages that are missing, so a second run is quick.
set -euo pipefail

pkgs=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-svg-dev qt6-qpa-plugins
  libsimpleini-dev libicu-dev libssl-dev libcanberra-dev
  libxcb1-dev libxcb-keysyms1-dev libxcb-dpms0-dev libxcb-screensaver0-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  socat iproute2 dbus-daemon python3-dbusmock xvfb xauth xdotool openbox fonts-dejavu-core
  clang libclang-rt-14-dev
  dpkg-dev desktop-file-utils appstream groff-base man-db
)

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
