#!/usr/bin/env bash
# The Debian package: lintian finds no error, and it installs with apt-get,
# runs from the installed files, and removes leaving nothing behind. It
# installs on this machine for real (as root, or through sudo), and purges
# the package on the way out whatever happens.
#   package_test.sh DEB SOURCE_DIR
set -euo pipefail
deb=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt=($sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -qq)
tmp=$(mktemp -d)
installed_here=0
cleanup() {
  if ((installed_here)); then $sudo dpkg --purge rcheli >/dev/null 2>&1 || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
# apt_get ARGS...: apt-get, its chatter shown only when it fails.
apt_get() { "${apt[@]}" "$@" >"$tmp/apt.log" 2>&1 || { cat "$tmp/apt.log" >&2; fail "apt-get $*"; }; }

version=$(dpkg-deb -f "$deb" Version)
echo "-- lintian $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
lintian --fail-on error --info "$deb" 2>&1 | grep -E '^[EW]:' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
# Nor warnings: the changelog, for one, is a Debian changelog.
! lintian "$deb" 2>&1 | grep -E '^W:' || fail "lintian warns"
# Built with the distribution's hardening flags: lintian's notes on them stay away.
! lintian -I "$deb" 2>&1 | grep -E 'hardening-no-(bindnow|fortify-functions|relro)' ||
  fail "a program lacks a hardening flag"

echo "-- install"
# Never replace an installed rcheli or files that belong to no package.
if dpkg-query -W -f='${Status}' rcheli 2>/dev/null | grep -q 'installed'; then
  fail "rcheli is installed already; remove it first (apt-get purge rcheli)"
fi
dpkg-deb -c "$deb" | awk '{print substr($6, 2)}' | grep -v '/$' >"$tmp/files"
while read -r f; do [ ! -e "$f" ] || fail "$f is there already"; done <"$tmp/files"
installed_here=1
apt_get install --no-install-recommends "$deb"
dpkg-query -W -f='${Status} ${Version}\n' rcheli | grep -qx "install ok installed $version" ||
  fail "dpkg does not list rcheli $version as installed"
while read -r f; do [ -e "$f" ] || fail "$f missing after the install"; done <"$tmp/files"

echo "-- run the installed programs"
cd "$tmp"
for p in rcheli-tx rcheli-fly rcheli-screenshot rcheli-run; do
  [ "$(command -v "$p")" = "/usr/bin/$p" ] || fail "$p is not found as /usr/bin/$p"
  [ "$("/usr/bin/$p" --version)" = "$p $version" ] || fail "$p --version"
done
! grep -l -F -e "$source_dir" $(grep '^/usr/bin/' "$tmp/files") || fail "a program names the build tree"
ldd /usr/bin/rcheli /usr/bin/rcheli-tx /usr/bin/rcheli-fly /usr/bin/rcheli-screenshot |
  grep -q 'not found' && fail "a shared library is missing"
/usr/bin/rcheli-tx --offline --sticks 550,500,600,500 --count 90 --record climb.bin 2>/dev/null
env -i PATH=/usr/bin:/bin /usr/bin/rcheli-fly --holds none climb.bin >climb.csv
[ "$(wc -l <climb.csv)" -eq 31 ] || fail "rcheli-fly flew $(($(wc -l <climb.csv) - 1)) ticks, not 30"
head -n1 climb.csv | grep -q '^tick,collective,' || fail "rcheli-fly's header"
awk -F, 'NR == 31 && $14 < 0 {up = 1} END {exit !up}' climb.csv || fail "no climb with the holds cleared"
for page in rcheli rcheli-run rcheli-tx rcheli-fly rcheli-screenshot; do
  [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man $page"
done

echo "-- remove"
apt_get remove rcheli
# Nothing of rcheli is a configuration file, so the removal leaves nothing to
# purge; dpkg says so rather than fail.
$sudo dpkg --purge rcheli >/dev/null 2>&1
installed_here=0
! dpkg-query -W -f='${Status}' rcheli 2>/dev/null | grep -q 'installed' || fail "rcheli still installed"
while read -r f; do [ ! -e "$f" ] || fail "$f left after the removal"; done <"$tmp/files"
[ ! -e /usr/share/doc/rcheli ] || fail "/usr/share/doc/rcheli left after the removal"
echo "installed, ran and removed rcheli $version"
