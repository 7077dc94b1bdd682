#!/usr/bin/env bash
# What rcheli-plot costs on the longest flight it draws, and that a longer
# one costs no more: a recording of TICKS ticks (default 1,000,000, its row
# bound) and one of twice as many, each drawn once; prints the wall time and
# the peak resident memory (of rcheli-plot or the rcheli-fly it runs,
# whichever is larger). Goal: at most 500 MB, the same for both.
#   bench/plot_memory.sh RCHELI_PLOT MAKE_SAMPLE_RECORDING [TICKS]
# (MAKE_SAMPLE_RECORDING is build/tests/tools/plot/make_sample_recording.)
set -euo pipefail
plot=$(realpath "$1")
make_recording=$(realpath "$2")
ticks=${3:-1000000}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "rcheli-plot on recordings of $ticks and $((2 * ticks)) ticks"
for n in "$ticks" $((2 * ticks)); do
  "$make_recording" "$tmp/flight.rcrec" "$n"
  /usr/bin/time -f "%M %e" -o "$tmp/cost" "$plot" "$tmp/flight.rcrec" -o "$tmp/flight.png" \
    2>"$tmp/err" || { cat "$tmp/err" >&2; exit 1; }
  read -r kib seconds <"$tmp/cost"
  printf "  %8d ticks: %6.1f s, peak %4d MB\n" "$n" "$seconds" $((kib / 1024))
done
