#!/usr/bin/env bash
# rcheli --free-flight at 800 x 600 under Xvfb with Mesa's software
# renderer, fed by rcheli-tx at the line rate: redraws a second and
# processor time of rcheli resting on the ground with the sticks still,
# flying (lift-off, then a hands-off hover that drifts), paused (the p key)
# and with NO SIGNAL (the transmitter stopped), SECONDS each; with full,
# the window is made full screen by its f key first.
#   free_flight_cost.sh RCHELI RCHELI_TX [SECONDS [full]]
#     (run under tests/support/with_display.sh, RCHELI_SCREEN=1024x768, or
#     with full the screen size wanted)
set -euo pipefail
sim=$1 tx=$2 seconds=${3:-10} mode=${4:-}
tmp=$(mktemp -d)
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
tx_pid="" sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; [ -n "$tx_pid" ] && kill -CONT "$tx_pid" 2>/dev/null && kill "$tx_pid" 2>/dev/null; rm -rf "$tmp"' EXIT
tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
measure() {  # measure LABEL: redraws a second and share of a core over $seconds
  read -r _ _ r0 < <(tail -n1 "$tmp/stats")
  local c0 t0
  c0=$(cpu_ticks "$sim_pid")
  t0=$(date +%s.%N)
  sleep "$seconds"
  local c1 t1
  c1=$(cpu_ticks "$sim_pid")
  t1=$(date +%s.%N)
  read -r _ _ r1 < <(tail -n1 "$tmp/stats")
  awk -v l="$1" -v r="$((r1 - r0))" -v c="$((c1 - c0))" -v t0="$t0" -v t1="$t1" -v hz="$tck" \
    'BEGIN { d = t1 - t0; printf "%-22s %5.1f redraws/s, %5.1f %% of one core\n", l ":", r / d, 100 * c / hz / d }'
}
# At rest for the warm-up and the first measurement, then up and a hover.
lift=$((3 + seconds + 1))
printf '0 549 500 450 514\n%d 549 500 562 514\n%d 549 500 546 514\n3600 549 500 546 514\n' \
  "$lift" $((lift + 3)) >"$tmp/script"
"$tx" --script "$tmp/script" >"$tmp/tx.out" 2>/dev/null &
tx_pid=$!
for _ in $(seq 200); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
[ -n "$com" ] || { echo "free_flight_cost: rcheli-tx named no COM port" >&2; exit 1; }
# Invoked as "rcheli", whatever the path: the window is found by that title.
RCHELI_STATS=$tmp/stats bash -c 'exec -a rcheli "$0" "$@"' "$sim" --free-flight --port "$com" \
  --no-record >/dev/null 2>&1 &
sim_pid=$!
id=""
for _ in $(seq 200); do
  id=$(xwininfo -name rcheli 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p' || true)
  [ -n "$id" ] && break
  sleep 0.05
done
[ -n "$id" ] || { echo "free_flight_cost: no window named rcheli" >&2; exit 1; }
# Three seconds to settle (full screen within them) before the lift-off's clock.
if [ "$mode" = full ]; then
  xdotool windowfocus "$id" key f
  sleep 2
  xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "window %dx%d\n", w, h }'
  sleep 1
else
  sleep 3
fi
measure "resting on the ground"
sleep $((lift + 6 - 3 - seconds))  # up, and settled into the hover
measure "flying (hover)"
xdotool key --window "$id" p
sleep 1
measure "paused (p)"
xdotool key --window "$id" p
kill -STOP "$tx_pid"
sleep 1.5
measure "no signal"
kill -CONT "$tx_pid"
