#!/usr/bin/env bash
# Builds the Debian package rcheli_<version>_<arch>.deb with CPack, from the
# build tree that scripts/setup.sh makes (default build/), and prints its path.
#   scripts/package.sh [BUILD_DIR] [extra cmake arguments...]
# Install it with: sudo apt-get install ./build/package/rcheli_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in -h | --help) sed -n '2,5p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac

build=${1:-build}
shift || true
scripts/setup.sh "$build" "$@" >&2
rm -f "$build"/package/rcheli_*.deb
(cd "$build" && cpack -G DEB >&2)
debs=("$build"/package/rcheli_*.deb)
[ -f "${debs[0]}" ] || { echo "package.sh: CPack made no package in $build/package" >&2; exit 1; }
echo "${debs[0]}"
