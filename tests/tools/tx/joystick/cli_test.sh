#!/usr/bin/env bash
# rcheli-tx's joystick options as a pilot meets them, with no device
# attached: a damaged transmitter.conf stops --joystick with its line, and
# --list, --calibrate and the option conflicts answer with the right status.
#   cli_test.sh PATH_TO_RCHELI_TX
set -u
tx=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
fail=0
check() {  # check NAME EXPECTED_STATUS EXPECTED_TEXT -- COMMAND...
  local name=$1 want=$2 text=$3
  shift 4
  out=$("$@" 2>&1 </dev/null)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: status $status (want $want), output:"
    echo "$out"
    fail=1
  fi
}

mkdir -p "$dir/rcheli"
printf 'format = 1\nlateral = 0\nlongitudinal = seven\ncollective = 2\ntail = 3\nreset = none\n' \
  >"$dir/rcheli/transmitter.conf"
check damaged 1 "transmitter.conf: line 3: expected 'longitudinal = AXIS'" -- timeout 10 "$tx" --joystick
check list 0 "" -- timeout 10 "$tx" --list
check conflict 2 "excludes" -- timeout 10 "$tx" --list --keyboard
check calibrate-without-device 1 "rcheli-tx:" -- timeout 10 "$tx" --calibrate
# Nothing was written over the damaged file.
grep -q 'seven' "$dir/rcheli/transmitter.conf" || { echo "FAIL: transmitter.conf changed"; fail=1; }
exit $fail
