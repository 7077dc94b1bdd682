#!/usr/bin/env bash
# Builds and runs every benchmark and prints a summary; docs/performance.md
# explains the figures and holds this machine's.
#   scripts/bench.sh [SECONDS]     SECONDS of flight for the cost runs (default 20)
#
# 1. Google Benchmark (bench/): the model step beside its bare inflow chain,
#    the components, the frame decoder and the tick.
# 2. The model's golden hashes and the count of allocations in the tick.
# 3. bench/flight_cost.sh: rcheli flying under Xvfb at the line rate, with
#    one rasterizer thread per processor (the OpenGL driver's own default,
#    which rcheli replaces by LP_NUM_THREADS=0 unless it is set), with
#    LP_NUM_THREADS=0, and the busy-polling build.
# 4. bench/link_cost.sh: the frame reader alone, sleeping and busy-polling.
# 5. bench/fly_rate.sh: rcheli-fly's ticks and rows per second.
# 6. Free flight at 800 x 600: bench/free_flight_cost.sh (resting, flying,
#    paused, no signal) and bench/free_flight_latency.py three times (stick
#    to helicopter pixels, to the HUD's marker, to the swap; 200 steps each);
#    full screen; what each part of the free view costs a frame
#    (build-perf/bench/rcheli_bench_free_view at 800 x 600 and 1920 x 1080).
#
# The rates the tests leave alone (they hold on a busy machine only as
# bounds) are checked here: the exact mode's ticks and frames a second, and
# free flight's redraws a second.
#
# Builds go to build-perf (RelWithDebInfo, as setup.sh makes it) and
# build-busy (RCHELI_LINK_BUSY_POLL=ON, rcheli and the link probe only). The
# microbenchmarks run pinned to the last processor when taskset is there.
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-20} in
  -h | --help) sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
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

echo "== the model's bits and the tick's allocations"
build-perf/tests/model/rcheli_model_tests --gtest_brief=1 | tee "$out/model_tests.txt" | tail -n1
build-perf/tests/app/alloc_test --gtest_brief=1 | tee "$out/alloc_test.txt" | tail -n1

echo "== rcheli flying (${seconds} s each)"
echo "-- one rasterizer thread per processor (the OpenGL driver's default)"
LP_NUM_THREADS=$(nproc) bench/flight_cost.sh build-perf/app/rcheli build-perf/tools/tx/rcheli-tx \
  "$seconds" | tee "$out/flight_cost.txt"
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

echo "== free flight at 800 x 600 (${seconds} s each)"
RCHELI_SCREEN=1024x768 tests/support/with_display.sh bench/free_flight_cost.sh \
  build-perf/app/rcheli build-perf/tools/tx/rcheli-tx "$seconds" | tee "$out/free_flight_cost.txt"
echo "-- full screen, 1920 x 1080"
RCHELI_SCREEN=1920x1080 tests/support/with_display.sh bench/free_flight_cost.sh \
  build-perf/app/rcheli build-perf/tools/tx/rcheli-tx "$seconds" full | tee "$out/free_flight_cost_full.txt"
echo "-- what each part of the free view costs a frame (best and median round)"
for size in "800 600" "1920 1080"; do
  # shellcheck disable=SC2086
  RCHELI_SCREEN=1920x1080 tests/support/with_display.sh build-perf/bench/rcheli_bench_free_view \
    $size 15 -1 | tee -a "$out/free_view_parts.txt"
done
for run in 1 2 3; do
  echo "-- latency, run $run"
  RCHELI_SCREEN=1024x768 tests/support/with_display.sh bench/free_flight_latency.py \
    build-perf/app/rcheli build-perf/bench/rcheli_bench_pixels 200 | tee "$out/latency_$run.txt"
done

echo "== summary (goals in docs/performance.md)"
awk '/BM_step_over_chain\/[a-z_]+_median/ {
       match($0, /step_ns=[0-9.]+k?/); s = substr($0, RSTART + 8, RLENGTH - 8)
       if (s ~ /k$/) s = substr(s, 1, length(s) - 1) * 1000
       match($0, /step_over_chain=[0-9.]+/); r = substr($0, RSTART + 16, RLENGTH - 16)
       split($1, name, "/"); sub(/_median/, "", name[2])
       printf "model_step %-15s %6.0f ns, %.2f x its bare inflow chain (goal <= 1.4)\n", name[2], s, r
     }' "$out/microbenchmarks.txt"
grep -h 'rcheli  ' "$out/flight_cost.txt" "$out/flight_cost_lp0.txt" "$out/flight_cost_busy.txt" |
  paste -d' ' <(printf '%s\n' "per-processor" "LP_NUM_THREADS=0" "busy-polling") - |
  awk '{printf "rcheli flying, %-17s %7s %% of one core%s\n", $1 ":", $3,
               ($1 == "busy-polling" ? " (comparison build)" : " (goal <= 5)")}'
awk '/ticks .* per s/ {printf "exact mode: %s ticks per s (goal 18.2, one per 55 ms), %s frames taken per s (goal 96, the line rate)\n", $2, $11}' \
  "$out/flight_cost_lp0.txt"
awk '/^flying:/ {printf "free flight: %s redraws per s while flying (goal >= 60)\n", $2}' \
  "$out/free_flight_cost.txt"
awk '{printf "frame reader waiting,           %7s %% of one core (goal well under 1)\n", $(NF - 4)}' \
  "$out/link_cost.txt"
awk '/quiet|csv/ {printf "rcheli-fly %-10s %s %s per s (goal %s)\n", $1, $2, $3,
                  ($1 ~ /quiet/ ? ">= 400000" : ">= 250000")}' "$out/fly_rate.txt"
grep -h 'redraws/s' "$out/free_flight_cost.txt" | sed 's/^/free flight, /'
# Median, 99th percentile and maximum of each run: their least, median and greatest.
for what in "helicopter pixels" "HUD stick marker" "first swap with a new pose"; do
  grep -h "^$what " "$out"/latency_[123].txt |
    awk -v what="$what" '{ m[NR] = $(NF - 8); p[NR] = $(NF - 4); x[NR] = $(NF - 1) }
      function mmm(a,  s, t, i, j, n) {
        n = 0; for (i in a) s[++n] = a[i]
        for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (s[j] < s[i]) { t = s[i]; s[i] = s[j]; s[j] = t }
        return sprintf("%s/%s/%s", s[1], s[int((n + 1) / 2)], s[n])
      }
      END { if (NR) printf "latency to %-26s median %s, p99 %s, max %s ms (min/median/max of %d runs)\n",
                           what ":", mmm(m), mmm(p), mmm(x), NR }'
done
echo "results in $out/"
