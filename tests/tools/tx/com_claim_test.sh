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
failures=0 passed=0
check() { # DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); else echo "FAIL ($(id -un)): $what"; failures=$((failures + 1)); fi
}

# start NAME ARGS...: a transmitter in the background; its pid in $tmp/NAME.pid.
start() {
  local name=$1
  shift
  "$tx" --rate 20 "$@" </dev/null >"$tmp/$name.out" 2>"$tmp/$name.err" &
  echo $! >"$tmp/$name.pid"
}
# first_line NAME: its COM line, waiting up to 10 s ("" if it ended first).
first_line() {
  local i
  for ((i = 0; i < 200; i++)); do
    if [ -s "$tmp/$1.out" ]; then head -n 1 "$tmp/$1.out"; return; fi
    kill -0 "$(cat "$tmp/$1.pid")" 2>/dev/null || break
    sleep 0.05
  done
  head -n 1 "$tmp/$1.out"
}
# device NAME: the pseudo-terminal it announced on standard error.
device() { sed -n 's/.*sending on COM[0-9]* (\([^ ]*\) via.*/\1/p' "$tmp/$1.err" | head -n 1; }
stop() { local pid; pid=$(cat "$tmp/$1.pid"); kill -"${2:-TERM}" "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; }

scenarios() {
  tmp=$(mktemp -d)
  export XDG_CONFIG_HOME=$tmp/config
  local ports=$XDG_CONFIG_HOME/rcheli/ports
  mkdir -p "$ports"

  # Restart after SIGKILL: on the given number, and without one on the old
  # number rather than a free one (a simulator may be waiting on it).
  start a --com 3
  check "first start on COM3" [ "$(first_line a)" = COM3 ]
  stop a KILL
  check "SIGKILL leaves the link" [ -L "$ports/COM3" ]
  start b --com 3
  check "restart on COM3 after SIGKILL" [ "$(first_line b)" = COM3 ]
  check "link points at the new transmitter" [ "$(readlink "$ports/COM3")" = "$(device b)" ]
  stop b KILL
  start c
  check "restart without --com takes the stale COM3, not COM1" [ "$(first_line c)" = COM3 ]
  stop c
  check "clean end removes link and record" [ -z "$(ls -A "$ports")" ]

  # A user's own dangling link is neither replaced nor removed.
  ln -s /dev/serial/by-id/usb-unplugged-adapter "$ports/COM1"
  start d
  check "user's link skipped" [ "$(first_line d)" = COM2 ]
  start e --com 1
  wait "$(cat "$tmp/e.pid")"
  check "--com on a user's link refused" [ $? = 1 ]
  check "refusal says why" grep -q "is not a link that rcheli-tx made" "$tmp/e.err"
  stop d
  check "user's link kept" [ "$(readlink "$ports/COM1")" = /dev/serial/by-id/usb-unplugged-adapter ]
  rm "$ports/COM1"

  # Eight at once over eight stale links: eight distinct numbers.
  local i
  for i in 1 2 3 4 5 6 7 8; do
    ln -s "/dev/pts/gone$i" "$ports/COM$i"
    printf 'rcheli-tx 999999\n/dev/pts/gone%s\n' $i >"$ports/.COM$i.owner"
  done
  for i in 1 2 3 4 5 6 7 8; do start "p$i"; done
  local lines=""
  for i in 1 2 3 4 5 6 7 8; do lines+="$(first_line "p$i")"$'\n'; done
  check "eight at once: eight COM lines" [ "$(grep -c '^COM[0-9]*$' <<<"$lines")" = 8 ]
  check "eight at once: distinct numbers" [ -z "$(sort <<<"$lines" | uniq -d)" ]
  for i in 1 2 3 4 5 6 7 8; do
    local number
    number=$(head -n 1 "$tmp/p$i.out")
    check "eight at once: $number points at its own transmitter" \
      [ "$(readlink "$ports/$number")" = "$(device "p$i")" ]
  done
  for i in 1 2 3 4 5 6 7 8; do stop "p$i"; done
  check "eight at once: all links removed" [ -z "$(ls -A "$ports")" ]
  rm -rf "$tmp"
}

if ((as_user)); then
  scenarios
  echo "$passed passed, $failures failed"
  [ $failures -eq 0 ]
  exit
fi

scenarios
if [ "$(id -u)" = 0 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=65534 --regid=65534 --clear-groups true 2>/dev/null; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env -u XDG_CONFIG_HOME HOME=/nonexistent \
      TMPDIR=/tmp bash "$(readlink -f "$0")" --as-user "$tx" || failures=$((failures + 1))
  else
    echo "skipped the run as nobody: setpriv cannot change user here"
  fi
fi
echo "$passed passed, $failures failed"
[ $failures -eq 0 ]
