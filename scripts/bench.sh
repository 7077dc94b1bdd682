#!/usr/bin/env bash
# Builds and runs every benchmark and prints a summary; docs/performance.md
# explains the figures and holds this machine's.
#   scripts/bench.sh [SECONDS]     SECONDS of flight for the cost runs (default 20)
#
# 1. Google Benchmark (bench/): the model step beside its bare inflow chain,
#    the components, the frame decoder and the tick.
# 2. bench/flight_cost.sh: rcheli flying under Xvfb at the line rate, with
#    the OpenGL driver's default threads, with LP_NUM_THREADS=0, and the
#    busy-polling build.
# 3. bench/link_cost.sh: the frame reader alone, sleeping and busy-polling.
# 4. bench/fly_rate.sh: rcheli-fly's ticks and rows per second.
#
# Builds go to build-perf (RelWithDebInfo, as setup.sh makes it) and
# build-busy (RCHELI_LINK_BUSY_POLL=ON, rcheli and the link probe only). The
# microbenchmarks run pinned to the last processor when taskset is there.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-20} in
  -h | --help) sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  *[!0-9]*) echo "bench.sh: SECONDS must be a whole number (try --help)" >&2; exit 2 ;;
esac
seconds=${1:-20}

echo "== build"
scripts/setup.sh build-perf -DRCHELI_BENCH=ON
cmake -S . -B build-busy -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRCHELI_LINK_BUSY_POLL=ON >/dev/null
cmake --build build-busy -j"$(nproc)" --target rcheli rcheli_bench_link >/dev/null

pin=()
if command -v taskset >/dev/null; then pin=(taskset -c "$(($(nproc) - 1))"); fi
out=build-perf/bench-results
mkdir -p "$out"

echo "== microbenchmarks (median and fastest of 5 runs)"
"${pin[@]}" build-perf/bench/rcheli_bench --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_min_warmup_time=0.5 \
  --benchmark_out="$out/microbenchmarks.json" --benchmark_out_format=json |
  tee "$out/microbenchmarks.txt" | grep -E '_(median|min) '

echo "== rcheli flying (${seconds} s each)"
echo "-- the OpenGL driver's defaults"
bench/flight_cost.sh build-perf/app/rcheli build-perf/tools/tx/rcheli-tx "$seconds" |
  tee "$out/flight_cost.txt"
echo "-- LP_NUM_THREADS=0 (software rasterizer in the drawing thread)"
LP_NUM_THREADS=0 bench/flight_cost.sh build-perf/app/rcheli build-perf/tools/tx/rcheli-tx \
  "$seconds" | tee "$out/flight_cost_lp0.txt"
echo "-- the busy-polling build"
bench/flight_cost.sh build-busy/app/rcheli build-perf/tools/tx/rcheli-tx "$seconds" |
  tee "$out/flight_cost_busy.txt"

echo "== the frame reader alone (${seconds} s each)"
echo -n "sleeping:     "
bench/link_cost.sh build-perf/tools/tx/rcheli-tx build-perf/bench/rcheli_bench_link "$seconds" |
  tee "$out/link_cost.txt"
echo -n "busy polling: "
bench/link_cost.sh build-perf/tools/tx/rcheli-tx build-busy/bench/rcheli_bench_link "$seconds" |
  tee "$out/link_cost_busy.txt"

echo "== rcheli-fly"
bench/fly_rate.sh build-perf/tools/fly/rcheli-fly build-perf/bench/rcheli_bench_stream |
  tee "$out/fly_rate.txt"

echo "== summary (goals in docs/performance.md)"
awk '/BM_step_over_chain\/[a-z_]+_median/ {
       match($0, /step_ns=[0-9.]+k?/); s = substr($0, RSTART + 8, RLENGTH - 8)
       if (s ~ /k$/) s = substr(s, 1, length(s) - 1) * 1000
       match($0, /step_over_chain=[0-9.]+/); r = substr($0, RSTART + 16, RLENGTH - 16)
       split($1, name, "/"); sub(/_median/, "", name[2])
       printf "model_step %-15s %6.0f ns, %.2f x its bare inflow chain (goal <= 1.4)\n", name[2], s, r
     }' "$out/microbenchmarks.txt"
grep -h 'rcheli  ' "$out/flight_cost.txt" "$out/flight_cost_lp0.txt" "$out/flight_cost_busy.txt" |
  paste -d' ' <(printf '%s\n' "default" "LP_NUM_THREADS=0" "busy-polling") - |
  awk '{printf "rcheli flying, %-17s %7s %% of one core%s\n", $1 ":", $3,
               ($1 == "busy-polling" ? " (comparison build)" : " (goal <= 5)")}'
awk '{printf "frame reader waiting,           %7s %% of one core (goal well under 1)\n", $(NF - 4)}' \
  "$out/link_cost.txt"
awk '/quiet|csv/ {printf "rcheli-fly %-10s %s %s per s (goal %s)\n", $1, $2, $3,
                  ($1 ~ /quiet/ ? ">= 400000" : ">= 250000")}' "$out/fly_rate.txt"
echo "results in $out/"
