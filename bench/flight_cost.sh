#!/usr/bin/env bash
# What flying costs: rcheli in a window under Xvfb, fed by rcheli-tx at the
# full 9600-baud line rate (96 frames a second), measured over SECONDS of
# steady flight after a warm-up of WARMUP seconds (start-up, the OpenGL
# driver's first frames). Prints, for rcheli, rcheli-tx and the X server,
# processor time per second of flight (user + system, from /proc/PID/stat),
# rcheli's ticks and redraws per second (its RCHELI_STATS totals) and its
# peak resident memory with the mappings that hold most of it.
#
#   bench/flight_cost.sh RCHELI RCHELI_TX [SECONDS [WARMUP]]
#
# Starts its own Xvfb on a free display (the X server's cost is part of the
# picture), and a private port folder, so nothing of the user's is touched.
# Pins nothing: run it under taskset, or on a quiet machine, for steady figures.
set -euo pipefail
sim=$(realpath "$1")
tx=$(realpath "$2")
seconds=${3:-20}
warmup=${4:-3}

tmp=$(mktemp -d)
export XDG_CONFIG_HOME=$tmp/config
xvfb_pid="" tx_pid="" sim_pid=""
cleanup() {
  for pid in "$sim_pid" "$tx_pid" "$xvfb_pid"; do
    [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$tmp/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "flight_cost: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$tmp/display")"

"$tx" >"$tmp/tx.out" 2>"$tmp/tx.err" &
tx_pid=$!
for _ in $(seq 100); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
[ -n "$com" ] || { echo "flight_cost: rcheli-tx named no COM port" >&2; exit 1; }

# The fifo keeps rcheli's standard input open (it reads one number).
mkfifo "$tmp/stdin"
RCHELI_STATS=$tmp/stats "$sim" <"$tmp/stdin" >"$tmp/sim.out" 2>"$tmp/sim.err" &
sim_pid=$!
exec 4>"$tmp/stdin"
printf '%s\n' "$com" >&4

# Processor time of a process so far, in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
# The last totals line of the stats file: seconds ticks redraws.
last_stats() { tail -n1 "$tmp/stats" 2>/dev/null || echo "0 0 0"; }

sleep "$warmup"
kill -0 "$sim_pid" 2>/dev/null || { echo "flight_cost: rcheli ended:" >&2; cat "$tmp/sim.err" >&2; exit 1; }
t0=$(date +%s.%N)
read -r sim0 tx0 x0 <<<"$(cpu_ticks "$sim_pid") $(cpu_ticks "$tx_pid") $(cpu_ticks "$xvfb_pid")"
read -r s0 k0 r0 <<<"$(last_stats)"
sleep "$seconds"
t1=$(date +%s.%N)
read -r sim1 tx1 x1 <<<"$(cpu_ticks "$sim_pid") $(cpu_ticks "$tx_pid") $(cpu_ticks "$xvfb_pid")"
read -r s1 k1 r1 <<<"$(last_stats)"
hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$sim_pid/status")
threads=$(awk '/^Threads:/ {print $2}' "/proc/$sim_pid/status")
# Resident memory by mapping: the three largest.
top_maps=$(awk '/^[0-9a-f]+-[0-9a-f]+ / {name = ($6 == "" ? "[anonymous]" : $6)}
                /^Rss:/ {rss[name] += $2}
                END {for (n in rss) printf "%d %s\n", rss[n], n}' "/proc/$sim_pid/smaps" |
  sort -rn | head -n3 | awk '{printf "%s%s %.1f MB", (NR > 1 ? ", " : ""), $2, $1 / 1024}')

hz=$(getconf CLK_TCK)
awk -v t0="$t0" -v t1="$t1" -v hz="$hz" -v sim="$((sim1 - sim0))" -v tx="$((tx1 - tx0))" \
  -v x="$((x1 - x0))" -v s="$(awk -v a="$s0" -v b="$s1" 'BEGIN{print b - a}')" \
  -v k="$((k1 - k0))" -v r="$((r1 - r0))" -v hwm="$hwm" -v threads="$threads" \
  -v maps="$top_maps" 'BEGIN {
    wall = t1 - t0
    printf "flight of %.1f s at the line rate (after the warm-up)\n", wall
    printf "  rcheli     %6.2f %% of one core (%.2f s processor time per s of flight)\n", 100 * sim / hz / wall, sim / hz / wall
    printf "  rcheli-tx  %6.2f %% of one core\n", 100 * tx / hz / wall
    printf "  Xvfb       %6.2f %% of one core\n", 100 * x / hz / wall
    if (s > 0) printf "  ticks      %6.1f per s, redraws %.1f per s, frames taken %.1f per s\n", k / s, r / s, (3 * k + 2 * r) / s
    printf "  rcheli peak resident memory %.1f MB, %d threads; largest: %s\n", hwm / 1024, threads, maps
  }'
