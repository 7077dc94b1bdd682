#!/usr/bin/env bash
# rcheli-tx claiming COM numbers as separate processes: a restart after
# SIGKILL gets its number back, a user's own link is never replaced or
# removed, and transmitters started together over stale links get distinct
# numbers. Run as the calling user and, when that is root, again as nobody
# (root passes permission checks that a user's transmitter meets).
#   com_claim_test.sh RCHELI_TX
set -u
as_user=0
if [ "${1:-}" = --as-user ]; then as_user=1; shift; fi
tx=$(readlink -f "$1")
source "$(dirname "$(readlink -f "$0")")/../../support/waits.sh"
who=$(id -un)

# start NAME ARGS...: a transmitter in the background; its pid in $tmp/NAME.pid.
start() {
  local name=$1
  shift
  "$tx" --rate 20 "$@" </dev/null >"$tmp/$name.out" 2>"$tmp/$name.err" &
  echo $! >"$tmp/$name.pid"
  log_file "$tmp/$name.err"
}
pid_of() { cat "$tmp/$1.pid"; }
line_or_end() { has_line "$tmp/$1.out" || ! kill -0 "$(pid_of "$1")" 2>/dev/null; }
has_line() { [ "$(wc -l <"$1")" -ge 1 ]; }
# first_line NAME: waits for its COM line (or its end); the line, "" if none.
first_line() {
  wait_for "a COM line from transmitter $1" line_or_end "$1"
  line=$(head -n 1 "$tmp/$1.out")
}
# device NAME: the pseudo-terminal it announced on standard error.
device() { sed -n 's/.*sending on COM[0-9]* (\([^ ]*\) via.*/\1/p' "$tmp/$1.err" | head -n 1; }
stop() {  # stop NAME [SIGNAL]: ends it and waits for its end
  kill -"${2:-TERM}" "$(pid_of "$1")" 2>/dev/null
  wait_exit "$(pid_of "$1")" "transmitter $1 to end"
}

scenarios() {
  tmp=$(mktemp -d)
  # Every transmitter started is ended, also when a check ends the script.
  trap 'for f in "$tmp"/*.pid; do [ -e "$f" ] && kill -KILL "$(cat "$f")" 2>/dev/null; done; rm -rf "$tmp"' EXIT
  export XDG_CONFIG_HOME=$tmp/config
  local ports=$XDG_CONFIG_HOME/rcheli/ports
  mkdir -p "$ports"

  # Restart after SIGKILL: on the given number, and without one on the old
  # number rather than a free one (a simulator may be waiting on it).
  start a --com 3
  first_line a
  check "$who: first start on COM3" [ "$line" = COM3 ]
  stop a KILL
  check "$who: SIGKILL leaves the link" [ -L "$ports/COM3" ]
  start b --com 3
  first_line b
  check "$who: restart on COM3 after SIGKILL" [ "$line" = COM3 ]
  check "$who: link points at the new transmitter" [ "$(readlink "$ports/COM3")" = "$(device b)" ]
  stop b KILL
  start c
  first_line c
  check "$who: restart without --com takes the stale COM3, not COM1" [ "$line" = COM3 ]
  stop c
  check "$who: clean end removes link and record" [ -z "$(ls -A "$ports")" ]

  # A user's own dangling link is neither replaced nor removed.
  ln -s /dev/serial/by-id/usb-unplugged-adapter "$ports/COM1"
  start d
  first_line d
  check "$who: user's link skipped" [ "$line" = COM2 ]
  start e --com 1
  wait_exit "$(pid_of e)" "transmitter e to refuse"
  check "$who: --com on a user's link refused" [ "$exit_status" = 1 ]
  check "$who: refusal says why" grep -q "is not a link that rcheli-tx made" "$tmp/e.err"
  stop d
  check "$who: user's link kept" [ "$(readlink "$ports/COM1")" = /dev/serial/by-id/usb-unplugged-adapter ]
  rm "$ports/COM1"

  # Eight at once over eight stale links: eight distinct numbers.
  local i
  for i in 1 2 3 4 5 6 7 8; do
    ln -s "/dev/pts/gone$i" "$ports/COM$i"
    printf 'rcheli-tx 999999\n/dev/pts/gone%s\n' $i >"$ports/.COM$i.owner"
  done
  for i in 1 2 3 4 5 6 7 8; do start "p$i"; done
  local lines=""
  for i in 1 2 3 4 5 6 7 8; do
    first_line "p$i"
    lines+="$line"$'\n'
  done
  check "$who: eight at once: eight COM lines" [ "$(grep -c '^COM[0-9]*$' <<<"$lines")" = 8 ]
  check "$who: eight at once: distinct numbers" [ -z "$(sort <<<"$lines" | uniq -d)" ]
  for i in 1 2 3 4 5 6 7 8; do
    local number
    number=$(head -n 1 "$tmp/p$i.out")
    check "$who: eight at once: $number points at its own transmitter" \
      [ "$(readlink "$ports/$number")" = "$(device "p$i")" ]
  done
  for i in 1 2 3 4 5 6 7 8; do stop "p$i"; done
  check "$who: eight at once: all links removed" [ -z "$(ls -A "$ports")" ]
  rm -rf "$tmp"
}

if ((as_user)); then
  scenarios
  echo "$passed passed"
  exit
fi

scenarios
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    timeout -k 5 $((2 * wait_limit)) setpriv --reuid=65534 --regid=65534 --clear-groups \
      env -u XDG_CONFIG_HOME HOME=/nonexistent TMPDIR=/tmp bash "$(readlink -f "$0")" --as-user "$tx" ||
      fail_now "the run as nobody failed"
  else
    echo "skipped the run as nobody: setpriv cannot change user here"
  fi
fi
echo "$passed passed"
