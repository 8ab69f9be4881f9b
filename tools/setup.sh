#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the running tool need.
# Safe to run again: apt-get skips what is already there.
#
#   tools/setup.sh [--bench]
#
# --bench adds what bench/compare.sh compares the tool with and profiles it by.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libjpeg-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  fonts-arphic-uming fonts-dejavu-core
  xvfb xauth x11-utils xdotool imagemagick openbox xdg-utils
  python3 python3-xlib python3-pyatspi at-spi2-core dbus-daemon
  clang-format clang libclang-rt-14-dev
)
if [ "${1:-}" = "--bench" ]; then
  packages+=(cutecom gtkterm linux-perf valgrind)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
