# Shared by the end-to-end scripts (sourced, not run): a private folder for
# the per-user files, the clean-up of the programs they start, the checks
# and their tally, and starting the virtual transmitter. Expects $tx.
tmp=$(mktemp -d)
# The cache stays the user's: Mesa keeps its compiled shaders there, and a
# cold cache slows the first frames enough to skew the timed checks.
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
tx_pid="" sim_pid="" cat_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill -KILL "$sim_pid" 2>/dev/null
  # A stopped transmitter is woken first, so that it can be killed.
  [ -n "$tx_pid" ] && kill -CONT "$tx_pid" 2>/dev/null && kill -KILL "$tx_pid" 2>/dev/null
  [ -n "$cat_pid" ] && kill -KILL "$cat_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0 checks=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  checks=$((checks + 1))
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; failures=$((failures + 1)); fi
}
more() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }  # more A B: A > B
start_tx() {  # start_tx SCRIPT: sets tx_pid and com
  "$tx" --script "$1" >"$tmp/tx.out" 2>"$tmp/tx.err" &
  tx_pid=$!
  for _ in $(seq 100); do [ -s "$tmp/tx.out" ] && break; sleep 0.05; done
  com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
}
find_window() {  # find_window NAME: sets id
  id=""
  for _ in $(seq 100); do
    id=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$id" ] && break
    sleep 0.05
  done
}
