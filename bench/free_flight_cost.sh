#!/usr/bin/env bash
# rcheli --free-flight at 800 x 600 (or full screen) under Xvfb with Mesa's
# software renderer: redraws a second and processor time while flying, the
# same while paused (the transmitter stopped: NO SIGNAL), and the
# stick-to-screen latency.
#   free_flight_cost.sh RCHELI RCHELI_TX [SECONDS [full|cost]]
#     (run under tests/support/with_display.sh with RCHELI_SCREEN=1024x768; with
#     full, under the screen size wanted: the window is made full screen by its
#     f key; full and cost leave the latency out)
set -euo pipefail
sim=$1 tx=$2 seconds=${3:-10} mode=${4:-}
here=$(dirname "$0")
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
    'BEGIN { d = t1 - t0; printf "%s: %.1f redraws/s, %.1f %% of one core\n", l, r / d, 100 * c / hz / d }'
}
printf '0 549 500 450 514\n3600 549 500 450 514\n' >"$tmp/script"
"$tx" --script "$tmp/script" >"$tmp/tx.out" 2>/dev/null &
tx_pid=$!
for _ in $(seq 100); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
RCHELI_STATS=$tmp/stats "$sim" --free-flight --port "$com" >/dev/null 2>&1 &
sim_pid=$!
sleep 3
if [ "$mode" = full ]; then
  id=$(xwininfo -name "$sim" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  xdotool windowfocus "$id" key f
  sleep 2
  xwininfo -id "$id" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { printf "window %dx%d\n", w, h }'
fi
measure "flying"
kill -STOP "$tx_pid"
sleep 2
measure "paused (no signal)"
kill -CONT "$tx_pid"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
kill "$tx_pid"; wait "$tx_pid" 2>/dev/null || true; tx_pid=""
[ -n "$mode" ] && exit 0
python3 "$here/free_flight_latency.py" "$sim" 240
