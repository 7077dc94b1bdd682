#!/usr/bin/env bash
# What a live recording may touch, end to end: a start that fails (no X
# display, a file that is not a recording, a file another simulator is
# recording to, a FIFO nobody reads) leaves every file as it was and makes
# none; the recording is made at the first tick that flies, so a window
# that never got a frame leaves none; SIGINT, SIGTERM and SIGHUP end the
# program only after every tick and the end mark are on the disk; a FIFO
# takes a recording and stays a FIFO; the end says where the flight was
# saved, and --replay-last shows it; and a crafted recording's bytes reach
# the terminal escaped.
#   recording_safety_test.sh RCHELI RCHELI_TX RCHELI_FLY
set -u
sim=$1 tx=$2 fly=$3
source "$(dirname "$0")/../support/e2e_common.sh"
others=""  # further processes started here, ended at the exit
trap 'for p in $others; do kill -KILL "$p" 2>/dev/null; done; cleanup' EXIT

flights=$XDG_DATA_HOME/rcheli/flights
# A run that should end by itself: ended by force at the deadline if not.
briefly() { timeout -k 2 "$wait_limit" "$@"; }
same() { cmp -s "$1" "$2"; }
flies() { briefly "$fly" "$1" >/dev/null 2>&1; }
none_in() { [ ! -d "$1" ] || [ -z "$(ls -A "$1")" ]; }
one_line() { [ "$(wc -l <"$1")" -eq 1 ] && grep -q "$2" "$1"; }
says() { grep -q "$2" "$1"; }  # says FILE PATTERN
no_controls() { ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$@"; }
# background NAME ARGS...: the simulator in the background, its output in
# $tmp/NAME.out and .err; sets sim_pid.
background() {
  local name=$1
  shift
  "$sim" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" </dev/null &
  sim_pid=$!
  started "$sim_pid" "rcheli ($name)"
  log_file "$tmp/$name.out" "$tmp/$name.err"
}
# ends_by SIGNAL: the simulator sim_pid, sent SIGNAL, ends by it.
ends_by() {
  kill -"$1" "$sim_pid"
  wait_exit "$sim_pid" "the simulator to end on SIG$1"
  sim_pid=""
  [ "$exit_status" -eq $((128 + $(kill -l "$1"))) ] || { echo "it ended with $exit_status"; return 1; }
}
# A recording made by the simulator itself, to be kept through all below.
background keep --free-flight --keyboard-sticks --record "$tmp/keep.rcrec"
wait_for "the first recording" says "$tmp/keep.out" "Recording this flight"
check "a recording to keep" ends_by TERM
cp "$tmp/keep.rcrec" "$tmp/keep.before"

# 1. No X display: one line, nothing made, nothing replaced.
for args in "--free-flight --keyboard-sticks" "--free-flight --keyboard-sticks --record $tmp/keep.rcrec"; do
  # shellcheck disable=SC2086
  briefly env -u DISPLAY "$sim" $args >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" </dev/null
  check "no display ($args): status 1" test $? -eq 1
  check "no display: one line that says so and what to do" \
    one_line "$tmp/nodisplay.err" "rcheli: no X display (DISPLAY is not set): run it in a desktop session"
  check "no display: nothing announced" test ! -s "$tmp/nodisplay.out"
done
check "no display: no flight in the flights folder" none_in "$flights"
check "no display: the recording named is as it was" same "$tmp/keep.rcrec" "$tmp/keep.before"
DISPLAY=:987 briefly "$sim" --free-flight --keyboard-sticks >/dev/null 2>"$tmp/baddisplay.err" </dev/null
check "a display that does not answer is named" one_line "$tmp/baddisplay.err" "cannot open the X display ':987'"

# 2. --record onto a file that is no recording: refused unless --force.
printf 'three years of notes\n' >"$tmp/notes.txt"
cp "$tmp/notes.txt" "$tmp/notes.before"
briefly "$sim" --free-flight --keyboard-sticks --record "$tmp/notes.txt" >/dev/null 2>"$tmp/notes.err" </dev/null
check "a file that is no recording is refused" test $? -eq 1
check "saying why and how to replace it" says "$tmp/notes.err" "not a flight recording.*--force"
check "and it is left as it was" same "$tmp/notes.txt" "$tmp/notes.before"
check "--force is in the help" grep -q -- "--force" <(briefly "$sim" --help)
background forced --free-flight --keyboard-sticks --record "$tmp/notes.txt" --force
wait_for "the forced recording" says "$tmp/forced.out" "Recording this flight"
ends_by TERM
check "with --force it is replaced by a recording" flies "$tmp/notes.txt"

# 3. Two simulators on one file: the second is refused, the first records on.
RCHELI_STATE_LOG=$tmp/TERM.csv background first --free-flight --keyboard-sticks --record "$tmp/keep.rcrec"
wait_for "the first recording" says "$tmp/first.out" "Recording this flight"
briefly "$sim" --free-flight --keyboard-sticks --record "$tmp/keep.rcrec" >/dev/null 2>"$tmp/second.err" </dev/null
check "a second simulator on the same file is refused" test $? -eq 1
check "saying another one records there" says "$tmp/second.err" "another program is recording to it"

# 4. The ending signals: every tick and the end mark on the disk first.
signal_case() {  # signal_case SIGNAL: the flight sim_pid records to keep.rcrec ends by SIGNAL
  local sig=$1 log=$tmp/$1.csv
  wait_for "two seconds of ticks" rows_reach "$log" 36
  check "SIG$sig ends the simulator, by the signal" ends_by "$sig"
  briefly "$fly" "$tmp/keep.rcrec" >"$tmp/$sig.fly.csv" 2>"$tmp/$sig.fly.err"
  check "SIG$sig: the recording flies" test $? -eq 0
  check "SIG$sig: with its end mark" test ! -s "$tmp/$sig.fly.err"
  check "SIG$sig: every tick flown is recorded" test "$(rows "$tmp/$sig.fly.csv")" -eq "$(rows "$log")"
}
signal_case TERM
for sig in INT HUP; do
  # A script's background job ignores SIGINT unless told otherwise.
  RCHELI_STATE_LOG=$tmp/$sig.csv env --default-signal=INT "$sim" --free-flight --keyboard-sticks \
    --record "$tmp/keep.rcrec" >"$tmp/$sig.out" 2>"$tmp/$sig.err" </dev/null &
  sim_pid=$!
  started "$sim_pid" "rcheli ($sig)"
  log_file "$tmp/$sig.out" "$tmp/$sig.err"
  signal_case "$sig"
done

# 5. A FIFO takes the recording and stays a FIFO; one nobody reads is refused.
mkfifo "$tmp/pipe" "$tmp/unread"
cat "$tmp/pipe" >"$tmp/piped.rcrec" &
cat_pid=$!
background piped --free-flight --keyboard-sticks --record "$tmp/pipe"
wait_for "bytes through the FIFO" test -s "$tmp/piped.rcrec"
ends_by TERM
wait_exit "$cat_pid" "the FIFO's reader to end"
cat_pid=""
briefly "$fly" "$tmp/piped.rcrec" >/dev/null 2>"$tmp/piped.err"
check "a recording through a FIFO flies, end mark and all" test $? -eq 0 -a ! -s "$tmp/piped.err"
check "and the FIFO is still a FIFO" test -p "$tmp/pipe"
briefly "$sim" --free-flight --keyboard-sticks --record "$tmp/unread" >/dev/null 2>"$tmp/unread.err" </dev/null
check "a FIFO nobody reads ends the start, saying so" says "$tmp/unread.err" "a FIFO that nobody reads"
check "and stays a FIFO" test -p "$tmp/unread"
briefly "$sim" --replay "$tmp/unread" >/dev/null 2>"$tmp/unwritten.err" </dev/null
check "--replay of a FIFO nobody writes ends, saying so" says "$tmp/unwritten.err" "a FIFO that nobody writes"
# The state log follows no link planted in its place.
ln -s "$tmp/notes.before" "$tmp/planted.csv"
RCHELI_STATE_LOG=$tmp/planted.csv briefly "$sim" --free-flight --keyboard-sticks >/dev/null \
  2>"$tmp/planted.err" </dev/null
check "a state log that is a link is refused" says "$tmp/planted.err" "state log .*planted.csv: .*symbolic link"
check "and what it points at is left as it was" says "$tmp/notes.before" "three years of notes"
# RCHELI_STATS on a FIFO nobody reads: said, and the simulator runs on.
RCHELI_STATS=$tmp/unread background stats --free-flight --keyboard-sticks --no-record
wait_for "the stats complaint" says "$tmp/stats.err" "RCHELI_STATS: .*a FIFO that nobody reads"
check "RCHELI_STATS on a FIFO nobody reads is said, and the simulator runs on" kill -0 "$sim_pid"
ends_by TERM

# 6. The recording is made at the first tick that flies: a transmitter
# that never sends leaves no flight behind.
mkdir -p "$XDG_CONFIG_HOME/rcheli/ports"
python3 -c '
import os, pty, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
os.close(slave)
time.sleep(3600)
' >"$tmp/pty" &
others="$others $!"
wait_for "a pseudo-terminal" test -s "$tmp/pty"
ln -sf "$(head -n1 "$tmp/pty")" "$XDG_CONFIG_HOME/rcheli/ports/COM9"
rm -rf "$flights"
background silent --free-flight --port 9
find_window rcheli
ends_by TERM
check "no frame, no flight in the flights folder" none_in "$flights"
check "and nothing announced" sh -c "! grep -q 'Recording this flight' '$tmp/silent.out'"

# 7. The end of a flight says where it was saved, and --replay-last (the
# desktop entry's "Watch the last flight again") shows it.
briefly "$sim" --replay-last >/dev/null 2>"$tmp/nolast.err" </dev/null
check "--replay-last with no flight yet says so" says "$tmp/nolast.err" "no flight in the flights folder"
background flown --free-flight --keyboard-sticks
wait_for "a flight in the flights folder" says "$tmp/flown.out" "Recording this flight"
ends_by TERM
saved=$(sed -n 's/^Recording this flight to //p' "$tmp/flown.out")
check "the end says where the flight is saved and how to watch it" says "$tmp/flown.out" \
  "This flight is saved in $saved (.* ticks); watch it again with: rcheli --replay $saved"
background last --replay-last
wait_for "the replay" says "$tmp/last.out" "Replaying"
check "--replay-last shows the newest flight" grep -qx "Replaying $saved" "$tmp/last.out"
find_window rcheli
ends_by TERM

# 8. A crafted options word reaches the terminal escaped.
python3 - "$tmp/crafted.rcrec" <<'PY'
import struct, sys, zlib
options = b"mode=free-flight x=\x1b]0;PWNED\x07\x1b[2J"
head = b"\x89RCREC\n\x1a" + struct.pack("<HHId", 1, 1, 28 + len(options) + 4, 0.055)
head += struct.pack("<HH", 20, len(options)) + options
open(sys.argv[1], "wb").write(head + struct.pack("<I", zlib.crc32(head)))
PY
briefly "$sim" --replay "$tmp/crafted.rcrec" >"$tmp/crafted.out" 2>"$tmp/crafted.err" </dev/null
check "a crafted recording is refused" test $? -eq 1
check "its bytes escaped" grep -q 'x=\\x1b\]0;PWNED\\x07' "$tmp/crafted.err"
check "no control byte reaches the terminal" no_controls "$tmp/crafted.err" "$tmp/crafted.out"

echo "$passed passed"
