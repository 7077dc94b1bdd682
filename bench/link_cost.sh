#!/usr/bin/env bash
# What waiting for frames costs: rcheli-tx streams at the full line rate and
# rcheli_bench_link reads every frame with the simulator's frame reader for
# SECONDS, then prints the processor time the reading took.
#   bench/link_cost.sh RCHELI_TX RCHELI_BENCH_LINK [SECONDS]
# A private port folder is used, so nothing of the user's is touched.
set -euo pipefail
tx=$(realpath "$1")
probe=$(realpath "$2")
seconds=${3:-10}
tmp=$(mktemp -d)
export XDG_CONFIG_HOME=$tmp/config
tx_pid=""
cleanup() {
  [ -n "$tx_pid" ] && kill -TERM "$tx_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT
"$tx" >"$tmp/tx.out" 2>"$tmp/tx.err" &
tx_pid=$!
for _ in $(seq 100); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
[ -n "$com" ] || { echo "link_cost: rcheli-tx named no COM port" >&2; exit 1; }
"$probe" "$com" "$seconds"
