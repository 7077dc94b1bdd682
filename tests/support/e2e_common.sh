# Shared by the end-to-end scripts (sourced, not run): a private folder for
# the per-user files, the waits and checks, starting and swapping the
# virtual transmitter, finding windows and closing them, and the clean-up
# of everything started. Expects $tx (and $wm_close for closes).
source "$(dirname "${BASH_SOURCE[0]}")/waits.sh"
tmp=$(mktemp -d)
# The cache stays the user's: Mesa keeps its compiled shaders there, and a
# cold cache slows the first frames a lot under the sanitizers.
export XDG_CONFIG_HOME=$tmp/config XDG_DATA_HOME=$tmp/data
tx_pid="" sim_pid="" cat_pid="" line_pid=""
cleanup() {
  local pid
  for pid in $sim_pid $tx_pid $line_pid $cat_pid; do
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null  # at once after SIGKILL; and no notice of it
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
more() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a > b) }'; }  # more A B: A > B
# A script that holds the idle sticks (collective at mid) until it is ended.
printf '0 549 500 450 514\n3600 549 500 450 514\n' >"$tmp/idle"

has_line() { [ "$(wc -l <"$1")" -ge 1 ]; }
start_tx() {  # start_tx SCRIPT [ARGS...]: sets tx_pid and com
  local script=$1
  shift
  "$tx" --script "$script" "$@" >"$tmp/tx.out" 2>"$tmp/tx.err" &
  tx_pid=$!
  started "$tx_pid" rcheli-tx
  log_file "$tmp/tx.err"
  wait_for "the transmitter's COM line" has_line "$tmp/tx.out"
  com=$(head -n1 "$tmp/tx.out" | sed -n 's/^COM\([0-9]\+\)$/\1/p')
  [ -n "$com" ] || fail_now "the transmitter's first line is not COM<n>: $(head -n1 "$tmp/tx.out" | cat -v)"
}
stop_tx() {  # stop_tx: ends the transmitter; it removes its link
  kill -CONT "$tx_pid" 2>/dev/null
  kill -TERM "$tx_pid" 2>/dev/null
  wait_exit "$tx_pid" "the transmitter to end"
  tx_pid=""
}
# swap_tx SCRIPT: a new transmitter plays SCRIPT from its start on the same
# COM number, and the simulator waiting on the link picks it up: the script's
# times then count from a moment the test chose, not from the simulator's
# start, however slowly that came.
swap_tx() {
  local was=$com
  stop_tx
  start_tx "$1" --com "$was"
}
has_window() { id=$(xwininfo -name "$1" 2>/dev/null | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p'); [ -n "$id" ]; }
find_window() { wait_for "a window titled $1" has_window "$1"; }  # find_window NAME: sets id
# start_sim NAME ARGS...: the simulator with the window titled NAME, its
# output in $tmp/NAME.out and .err; sets sim_pid and id.
start_sim() {
  local name=$1
  shift
  bash -c 'exec -a "$0" "$@"' "$name" "$sim" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null &
  sim_pid=$!
  started "$sim_pid" "$name"
  log_file "$tmp/$name.out" "$tmp/$name.err"
  find_window "$name"
}
# closes [STATUS]: the close button ends the simulator, with STATUS (0).
closes() {
  "$wm_close" "$id" || return 1
  wait_exit "$sim_pid" "the simulator to end after its close button"
  sim_pid=""
  [ "$exit_status" -eq "${1:-0}" ] || { echo "it ended with status $exit_status"; return 1; }
}
# rows FILE: data rows of a CSV written so far (header excluded).
rows() { local n; n=$(wc -l <"$1" 2>/dev/null) || n=0; echo $((n > 0 ? n - 1 : 0)); }
# rows_reach FILE N: true once FILE has N data rows.
rows_reach() { [ "$(rows "$1")" -ge "$2" ]; }
