#!/usr/bin/env bash
# End to end: the virtual transmitter plays a stick script with the reset
# switch in it, the simulator answers its prompt with the transmitter's COM
# number, flies and draws; its window must show the rest scene exactly as
# the screenshot tool draws it, and the frames must go at the rate the ticks
# and redraws take them.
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
60   550 500 450 500
SCRIPT
"$tx" --script "$tmp/script" >"$tmp/tx.out" 2>"$tmp/tx.err" &
tx_pid=$!
for _ in $(seq 100); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
check "the transmitter names its COM number" test -n "$com"
check "its link is in the port folder" test -e "$XDG_CONFIG_HOME/rcheli/ports/COM$com"

printf '%s\n' "$com" | RCHELI_STATS="$tmp/stats" bash -c 'exec -a rcheli-e2e "$0"' "$sim" \
  >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim_pid=$!
sleep 4

check "the simulator prompts once and runs" \
  bash -c "[ \"\$(cat '$tmp/sim.out')\" = 'TURN ON STICKS!!  Enter the Comport to use, 1, 2, 3, 4?' ] && kill -0 $sim_pid"

# The window against the rest scene drawn by the screenshot tool: the
# built-in holds keep the helicopter at rest whatever the sticks and the reset.
"$shot" "$tmp/expected.png" >/dev/null 2>&1
id=$(xwininfo -name rcheli-e2e 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
check "a window titled with the invocation name" test -n "$id"
if [ -n "$id" ]; then
  import -window "$id" "$tmp/window.png" 2>/dev/null
  differing=$(compare -metric AE "$tmp/window.png" "$tmp/expected.png" "$tmp/diff.png" 2>&1 >/dev/null)
  echo "pixels differing from the rest scene: $differing"
  check "the window shows the rest scene" test "${differing%% *}" = 0
  [ -n "${RCHELI_E2E_KEEP:-}" ] && cp "$tmp/window.png" "$RCHELI_E2E_KEEP"
fi

kill -TERM "$sim_pid"
wait "$sim_pid" 2>/dev/null
sim_pid=""
read -r seconds ticks redraws < <(tail -n1 "$tmp/stats")
echo "after ${seconds}s: $ticks ticks, $redraws redraws"
# 55 ms ticks; ticks take 3 frames and redraws 2 of the 96 a second.
check "ticks every 55 ms" awk -v s="$seconds" -v t="$ticks" 'BEGIN { exit !(t >= 0.8 * s / 0.055 && t <= s / 0.055 + 2) }'
check "frames taken at the line rate" awk -v s="$seconds" -v t="$ticks" -v r="$redraws" \
  'BEGIN { f = 3 * t + 2 * r; exit !(f >= 0.85 * 96 * s && f <= 1.05 * 96 * s + 10) }'

kill -TERM "$tx_pid"
wait "$tx_pid" 2>/dev/null
tx_pid=""
check "the transmitter removes its link when it ends" test ! -e "$XDG_CONFIG_HOME/rcheli/ports/COM$com"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
