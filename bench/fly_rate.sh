#!/usr/bin/env bash
# How fast the headless runner flies: rcheli-fly over a recorded stream of
# TICKS ticks (three frames each, from rcheli_bench_stream), once with
# --quiet (ticks per second) and once writing the CSV (rows per second, to
# /dev/null), RUNS times each; prints the best and the median run, and how
# many times faster than real time (55 ms a tick) that is.
#   bench/fly_rate.sh RCHELI_FLY RCHELI_BENCH_STREAM [TICKS [RUNS]]
set -euo pipefail
fly=$(realpath "$1")
stream_tool=$(realpath "$2")
ticks=${3:-1000000}
runs=${4:-3}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$stream_tool" $((3 * ticks)) >"$tmp/stream"
cat "$tmp/stream" >/dev/null  # in the page cache before the first run

# Seconds of wall time of one run of the arguments, output to /dev/null.
run_once() {
  local t0 t1
  t0=$(date +%s.%N)
  "$fly" "$@" "$tmp/stream" >/dev/null
  t1=$(date +%s.%N)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }'
}

report() {  # report LABEL UNIT ARGS...
  local label=$1 unit=$2
  shift 2
  for _ in $(seq "$runs"); do run_once "$@"; done | sort -n |
    awk -v n="$ticks" -v label="$label" -v unit="$unit" '{ t[NR] = $1 }
      END {
        best = t[1]; median = t[int((NR + 1) / 2)]
        printf "  %-7s %9.0f %s per s best (%.2f s), %9.0f median; %.0f times real time\n",
               label, n / best, unit, best, n / median, n / best * 0.055
      }'
}

echo "rcheli-fly over $ticks ticks, $runs runs each"
report quiet ticks --quiet
report csv rows
