#!/usr/bin/env bash
# rcheli-tx's joystick options as a pilot meets them, with no device
# attached: a damaged transmitter.conf stops --joystick with its line, and
# --list, --calibrate and the option conflicts answer with the right status.
#   cli_test.sh PATH_TO_RCHELI_TX
set -u
tx=$1
source "$(dirname "$0")/../../../support/waits.sh"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME=$dir SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# runs NAME EXPECTED_STATUS EXPECTED_TEXT -- ARGS...: rcheli-tx ARGS, for at
# most the deadline, ends with that status and says that text.
runs() {
  local name=$1 want=$2 text=$3
  shift 4
  out=$(timeout -k 5 "$wait_limit" "$tx" "$@" 2>&1 </dev/null)
  status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$text" <<<"$out"; then
    fail_now "$name: status $status (want $want), output: $(head -c 500 <<<"$out")"
  fi
}

mkdir -p "$dir/rcheli"
printf 'format = 1\nlateral = 0\nlongitudinal = seven\ncollective = 2\ntail = 3\nreset = none\n' \
  >"$dir/rcheli/transmitter.conf"
runs damaged 1 "transmitter.conf: line 3: expected 'longitudinal = AXIS'" -- --joystick
runs list 0 "" -- --list
runs conflict 2 "--keyboard cannot be used with --list; try --help" -- --list --keyboard
runs calibrate-without-device 1 "rcheli-tx:" -- --calibrate
# Nothing was written over the damaged file.
grep -q 'seven' "$dir/rcheli/transmitter.conf" || fail_now "transmitter.conf changed"
