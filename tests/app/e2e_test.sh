#!/usr/bin/env bash
# End to end: the virtual transmitter plays a stick script with the reset
# switch in it, the simulator answers its prompt with the transmitter's COM
# number, flies and draws; its window must show the rest scene exactly as
# the screenshot tool draws it, and it never takes ticks or frames faster
# than the timer and the line give them (the rates themselves are the
# benchmark's, bench/flight_cost.sh).
#   e2e_test.sh RCHELI RCHELI_TX RCHELI_SCREENSHOT   (needs an X display)
set -u
sim=$1 tx=$2 shot=$3
source "$(dirname "$0")/../support/e2e_common.sh"

# Sticks about, the reset switch on for half a second, then neutral.
cat >"$tmp/script" <<'SCRIPT'
0.0  550 500 450 500
0.5  700 350 600 650
1.0  700 350 600 650 0x01
1.5  400 600 520 400
2.0  550 500 450 500
3600 550 500 450 500
SCRIPT
tx_started=$(date +%s.%N)
start_tx "$tmp/script"
check "the transmitter names its COM number" test -n "$com"
check "its link is in the port folder" test -e "$XDG_CONFIG_HOME/rcheli/ports/COM$com"

printf '%s\n' "$com" | RCHELI_STATS="$tmp/stats" bash -c 'exec -a rcheli-e2e "$0"' "$sim" \
  >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim_pid=$!
started "$sim_pid" rcheli
log_file "$tmp/sim.out" "$tmp/sim.err"
find_window rcheli-e2e
check "a window titled with the invocation name, after one prompt" \
  test "$(cat "$tmp/sim.out")" = 'TURN ON STICKS!!  Enter the Comport to use, 1, 2, 3, 4?'

# Three seconds of ticks (the stream paces them): past the sticks and the reset.
ticks_reach() { local t=0; [ -s "$tmp/stats" ] && read -r _ t _ < <(tail -n1 "$tmp/stats"); [ "$t" -ge "$1" ]; }
wait_for "60 ticks flown" ticks_reach 60

# The window against the rest scene drawn by the screenshot tool: the
# built-in holds keep the helicopter at rest whatever the sticks and the reset.
"$shot" "$tmp/expected.png" >/dev/null 2>&1
import -window "$id" "$tmp/window.png" 2>/dev/null
differing=$(compare -metric AE "$tmp/window.png" "$tmp/expected.png" "$tmp/diff.png" 2>&1 >/dev/null)
echo "pixels differing from the rest scene: $differing"
check "the window shows the rest scene" test "${differing%% *}" = 0
[ -n "${RCHELI_E2E_KEEP:-}" ] && cp "$tmp/window.png" "$RCHELI_E2E_KEEP"

kill -TERM "$sim_pid"
wait_exit "$sim_pid" "the simulator to end on SIGTERM"
sim_pid=""
tx_seconds=$(awk -v t0="$tx_started" -v t1="$(date +%s.%N)" 'BEGIN { print t1 - t0 }')
read -r seconds ticks redraws < <(tail -n1 "$tmp/stats")
echo "after ${seconds}s: $ticks ticks, $redraws redraws; the transmitter ran ${tx_seconds}s"
# Upper bounds only: a busy machine makes ticks and frames late, never early.
check "no more ticks than one per 55 ms" awk -v s="$seconds" -v t="$ticks" 'BEGIN { exit !(t <= s / 0.055 + 2) }'
check "no more frames taken than the line carried (96 a second)" \
  awk -v s="$tx_seconds" -v t="$ticks" -v r="$redraws" 'BEGIN { exit !(3 * t + 2 * r <= 96 * s + 2) }'

stop_tx
check "the transmitter removes its link when it ends" test ! -e "$XDG_CONFIG_HOME/rcheli/ports/COM$com"
echo "$passed passed"
