#!/usr/bin/env bash
# Shared set-up of ./run and ./test: install what is missing from Debian's packages, then
# configure and build a preset. Sourced, not run. Each step prints one line; what a step said
# is shown only when it fails.
set -euo pipefail

SALON_PACKAGES=(
  cmake ninja-build g++ clang-14 pkg-config ccache
  libgtest-dev libgmock-dev libbenchmark-dev
  libspng-dev libstb-dev libpugixml-dev librsvg2-dev libcairo2-dev libmp3lame-dev libmpg123-dev
  libsdl2-dev libsdl2-mixer-dev libasound2-dev xvfb xauth xdotool
  libgles-dev libegl-dev libgl1-mesa-dri libglx-mesa0 libegl-mesa0
  libglib2.0-dev libx11-dev libclang-rt-14-dev pngquant libimagequant-dev
  emscripten nodejs dpkg-dev chromium firefox-esr webkit2gtk-driver python3
)

# salon_step "what" COMMAND...: runs the command with its output kept aside, and prints one
# line, or the line and the output when it fails.
salon_step() {
  local what="$1"; shift
  local log start status=0
  log="$(mktemp "${TMPDIR:-/tmp}/salon-step.XXXXXX")"
  start=$SECONDS
  printf '%s ... ' "$what"
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    # A build that passes may still have warned about our code (not about the libraries the web
    # build compiles in build-web/deps): those lines alone, not the whole chatter.
    local warnings
    warnings="$(grep ': warning: ' "$log" | grep -vc '/build[^/]*/deps/' || true)"
    if [ "$warnings" -gt 0 ]; then
      echo "done ($((SECONDS - start)) s), $warnings warning(s):"
      grep ': warning: ' "$log" | grep -v '/build[^/]*/deps/' | head -n 20
    else
      echo "done ($((SECONDS - start)) s)"
    fi
  else
    echo "FAILED (status $status):"
    cat "$log"
    # ./test shows it once more in its summary.
    [ -n "${SALON_STEP_KEEP:-}" ] && cp "$log" "$SALON_STEP_KEEP"
  fi
  rm -f "$log"
  return "$status"
}

salon_install_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  salon_step "Installing from Debian: ${missing[*]}" \
    bash -c "$sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
      -o DPkg::Lock::Timeout=600 --no-install-recommends \"\$@\"" apt "${missing[@]}"
}

# SALON_JOBS=N builds with N jobs (default: ninja's, one per core and two more).
salon_build() {
  local preset="$1"
  salon_step "Building ($preset)" bash -c 'cmake --preset "$1" && cmake --build --preset "$1" ${2:+-j "$2"}' \
    build "$preset" "${SALON_JOBS:-}"
}
