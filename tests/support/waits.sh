# Waiting in the test scripts (sourced, not run). Every wait is for an event
# (a line, a file, a window, a process ending) with one generous deadline,
# 60 s times RCHELI_TEST_TIMEOUT_SCALE (for slow machines); never a fixed
# sleep that carries on as if the event had come. The first failed step ends
# the script at once: it says what it waited for and shows the last lines of
# the programs' output (the files in `logs`), and the script's EXIT trap
# kills what it started.
wait_limit=$(awk -v s="${RCHELI_TEST_TIMEOUT_SCALE:-1}" \
  'BEGIN { s += 0; if (s <= 0) s = 1; printf "%d\n", 60 * s + 0.5 }')
logs=()     # files whose last lines a failure shows
running=()  # "PID NAME" of programs that must not end while the script waits
passed=0
# A signal ends the script through its EXIT trap, which cleans up.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

fail_now() {  # fail_now REASON: one line, the programs' last words, status 1
  echo "FAIL: $1"
  local f
  for f in "${logs[@]}"; do
    [ -s "$f" ] || continue
    echo "--- the last lines of ${f##*/}:"
    tail -n 12 "$f" | cut -c 1-200 | cat -v
  done
  exit 1
}
check() {  # check DESCRIPTION COMMAND...: ends the script when COMMAND fails
  local what=$1
  shift
  "$@" || fail_now "$what"
  passed=$((passed + 1))
  echo "ok: $what"
}
log_file() {  # log_file FILE...: show their last lines on a failure
  local f g
  for f in "$@"; do
    for g in "${logs[@]}"; do [ "$g" = "$f" ] && continue 2; done
    logs+=("$f")
  done
}
started() { running+=("$1 $2"); }  # started PID NAME: it must live while the script waits
ended() {                           # ended PID: it may end now
  local keep=() entry
  for entry in "${running[@]}"; do [ "${entry%% *}" = "$1" ] || keep+=("$entry"); done
  running=("${keep[@]}")
}
# wait_for WHAT COMMAND...: until COMMAND succeeds, trying every $poll
# seconds (0.05); fails the script at the deadline, or at once when a
# program it waits on has ended.
wait_for() {
  local what=$1
  shift
  local end=$((SECONDS + wait_limit)) entry status
  until "$@"; do
    for entry in "${running[@]}"; do
      if ! kill -0 "${entry%% *}" 2>/dev/null; then
        wait "${entry%% *}" 2>/dev/null
        status=$?
        ended "${entry%% *}"
        fail_now "${entry#* } ended (status $status) while waiting for $what"
      fi
    done
    ((SECONDS < end)) || fail_now "waited $wait_limit s for $what"
    sleep "${poll:-0.05}"
  done
}
# wait_exit PID WHAT: until the program ends; its status in $exit_status.
wait_exit() {
  ended "$1"
  wait_for "$2" eval '! kill -0 '"$1"' 2>/dev/null' 2>/dev/null  # no notice of a killed job
  wait "$1" 2>/dev/null
  exit_status=$?
}
