#!/usr/bin/env bash
# How fast the headless runner flies: rcheli-fly over a recorded stream of
# TICKS exact-mode ticks (three frames each, from rcheli_bench_stream), in
# the exact mode and in free flight (the same frames by line time, about
# 0.57 ticks a frame's three), once with --quiet (ticks per second) and
# once writing the CSV (rows per second, to /dev/null), RUNS times each;
# prints the best and the median run, and how many times faster than real
# time (55 ms a tick) that is.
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

report() {  # report LABEL UNIT TICKS ARGS...
  local label=$1 unit=$2 n=$3
  shift 3
  for _ in $(seq "$runs"); do run_once "$@"; done | sort -n |
    awk -v n="$n" -v label="$label" -v unit="$unit" '{ t[NR] = $1 }
      END {
        best = t[1]; median = t[int((NR + 1) / 2)]
        printf "  %-12s %9.0f %s per s best (%.2f s), %9.0f median; %.0f times real time\n",
               label, n / best, unit, best, n / median, n / best * 0.055
      }'
}

echo "rcheli-fly over $ticks ticks of frames, $runs runs each"
report quiet ticks "$ticks" --quiet
report csv rows "$ticks"
free_ticks=$("$fly" --free-flight --quiet "$tmp/stream" 2>/dev/null | cut -d, -f1)
echo "free flight: $free_ticks ticks"
report free-quiet ticks "$free_ticks" --free-flight --quiet
report free-csv rows "$free_ticks" --free-flight
