#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# then configures and builds the tree. Safe to run again: it installs only
# what is missing and rebuilds only what changed.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev   # tests and benchmarks
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dri libpng-dev  # window, OpenGL, screenshots
  libcli11-dev libsdl2-dev                      # companion programs, USB transmitters
  libimgui-dev libx11-dev                       # free-flight HUD; the close-button test
  xvfb xauth x11-utils xdotool                  # a display for tests and headless runs; keys
  clang libclang-rt-14-dev libfuzzer-14-dev     # fuzzing
  clang-format                                  # layout check
  time imagemagick                              # cost benchmarks; window screenshots
  python3                                       # reference check of rcheli-fly
  dpkg-dev fakeroot file gzip lintian           # the Debian package and its checks
  mandoc groff-base man-db                      # manual page checks
  python3-matplotlib python3-numpy              # rcheli-plot and its test
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "setup.sh: these packages are missing and installing them needs root:" >&2
      echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
      echo "Ask an administrator to run that line, then run this script again." >&2
      exit 1
    fi
    sudo=(sudo)
  fi
  echo "Installing ${#missing[@]} missing packages (this can take a few minutes): ${missing[*]}"
  echo "-- updating the package lists"
  "${sudo[@]}" apt-get update
  echo "-- installing"
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y \
    --no-install-recommends "${missing[@]}"
  echo "-- packages installed"
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# RCHELI_TARGETS limits the build to the programs named, e.g. "rcheli rcheli-tx".
targets=()
for t in ${RCHELI_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j"$(nproc)" "${targets[@]}"
