#!/usr/bin/env bash
# Sets up everything and runs the simulator.
#
#   scripts/run.sh              fly on the virtual transmitter (neutral sticks)
#   scripts/run.sh --keyboard   fly on the virtual transmitter, sticks on the keyboard
#   scripts/run.sh --joystick [NAME|INDEX]
#                               fly a USB transmitter in joystick mode
#   scripts/run.sh --port N     fly on a real transmitter interface linked as COM<N>
#
# The simulator ends when its window is closed or on Ctrl-C; the virtual
# transmitter ends with it and removes its COM link.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fixed
port=""
tx_source=()
while (($#)); do
  case $1 in
    --keyboard) mode=keyboard ;;
    --joystick)
      tx_source=(--joystick)
      if [ $# -gt 1 ] && [ "${2#-}" = "$2" ]; then tx_source+=("$2"); shift; fi
      ;;
    --port) port=${2:?--port needs a COM number}; mode=real; shift ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $1 (try --help)" >&2; exit 2 ;;
  esac
  shift
done

RCHELI_TARGETS="rcheli rcheli-tx rcheli-fly" scripts/setup.sh build
sim=build/app/rcheli
tx=build/tools/tx/rcheli-tx

if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set). On a machine without a screen, try:" >&2
  echo "  tests/support/with_display.sh scripts/run.sh" >&2
  exit 1
fi

if [ "$mode" = real ]; then
  printf '%s\n' "$port" | exec "$sim"
fi

ports=${XDG_CONFIG_HOME:-$HOME/.config}/rcheli/ports
first_free_com() {
  local n=1
  while [ -e "$ports/COM$n" ] || [ -L "$ports/COM$n" ]; do n=$((n + 1)); done
  echo "$n"
}
com=$(first_free_com)

wait_for_link() {
  for _ in $(seq 100); do
    [ -e "$ports/COM$com" ] && return 0
    sleep 0.05
  done
  echo "run.sh: the virtual transmitter did not come up as COM$com" >&2
  return 1
}

if [ "$mode" = keyboard ]; then
  # The transmitter owns the terminal; a watcher starts the simulator and
  # ends whichever of the two is left when the other ends.
  me=$$
  (
    wait_for_link || { kill -TERM $me; exit 1; }
    printf '%s\n' "$com" | "$sim" >/dev/null &
    s=$!
    while kill -0 $s 2>/dev/null && kill -0 $me 2>/dev/null; do sleep 0.2; done
    kill -TERM $s $me 2>/dev/null || true
  ) &
  exec "$tx" --com "$com" --keyboard
fi

"$tx" --com "$com" "${tx_source[@]}" &
tx_pid=$!
sim_pid=""
cleanup() {
  trap - INT TERM EXIT
  if [ -n "$sim_pid" ]; then kill -TERM "$sim_pid" 2>/dev/null || true; fi
  kill -TERM "$tx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup INT TERM EXIT
wait_for_link
echo "Virtual transmitter on COM$com; close the window or press Ctrl-C to end."
printf '%s\n' "$com" | "$sim" &
sim_pid=$!
wait "$sim_pid" || true
