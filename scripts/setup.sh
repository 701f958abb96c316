#!/usr/bin/env bash
# Shared set-up of ./run and ./test: install what is missing from Debian's packages, then
# configure and build a preset. Sourced, not run.
set -euo pipefail

SALON_PACKAGES=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev libstb-dev libpugixml-dev librsvg2-dev libcairo2-dev libmp3lame-dev libmpg123-dev
  libsdl2-dev libsdl2-mixer-dev xvfb xauth xdotool
  libgles-dev libegl-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  emscripten dpkg-dev chromium python3
)

salon_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing from Debian: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

salon_build() {
  local preset="$1"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
}
