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
scale=${RCHELI_TEST_TIMEOUT_SCALE:-1}
deadline() { awk -v s="$1" -v k="$scale" 'BEGIN { printf "%d", s * k * 20 }'; }  # in 50 ms steps
# A start that should end by itself: ended by force after 10 s (scaled) if not.
briefly() { timeout -k 2 "$(awk -v k="$scale" 'BEGIN { print 10 * k }')" "$@"; }
others=""  # further processes started here, ended at the exit
trap 'for p in $others; do kill -KILL "$p" 2>/dev/null; done; cleanup' EXIT

flights=$XDG_DATA_HOME/rcheli/flights
# A recording that must survive everything below.
"$tx" --offline --sticks 550,500,600,500 --count 60 --record "$tmp/frames.bin" 2>/dev/null
mkrec() {  # mkrec FILE: a short free-flight recording made by the simulator's own code
  RCHELI_STATE_LOG= "$sim" --free-flight --keyboard-sticks --record "$1" >/dev/null 2>&1 &
  local pid=$!
  others="$others $pid"
  wait_for "a tick" test -s "$1" && sleep 0.3
  kill -TERM "$pid"
  wait "$pid" 2>/dev/null
}
wait_for() {  # wait_for WHAT COMMAND...: true once COMMAND is, within 10 s (scaled)
  local what=$1
  shift
  for _ in $(seq "$(deadline 10)"); do "$@" && return 0; sleep 0.05; done
  echo "gave up waiting for $what" >&2
  return 1
}
ended() {  # ended PID: the process has ended within 10 s (scaled); sets rc
  for _ in $(seq "$(deadline 10)"); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; rc=$?; return 0; fi
    sleep 0.05
  done
  return 1
}
same() { cmp -s "$1" "$2"; }
flies() { briefly "$fly" "$1" >/dev/null 2>&1; }
rows_over() { [ "$(wc -l <"$1" 2>/dev/null || echo 0)" -gt "$2" ]; }  # rows_over FILE N
none_in() { [ ! -d "$1" ] || [ -z "$(ls -A "$1")" ]; }
one_line() { [ "$(wc -l <"$1")" -eq 1 ] && grep -q "$2" "$1"; }

# 1. No X display: one line, nothing made, nothing replaced.
mkrec "$tmp/keep.rcrec"
cp "$tmp/keep.rcrec" "$tmp/keep.before"
check "a recording to keep" test -s "$tmp/keep.before"
for args in "--free-flight --keyboard-sticks" "--free-flight --keyboard-sticks --record $tmp/keep.rcrec"; do
  # shellcheck disable=SC2086
  briefly env -u DISPLAY "$sim" $args >"$tmp/nodisplay.out" 2>"$tmp/nodisplay.err" </dev/null
  rc=$?
  check "no display ($args): status 1" test "$rc" -eq 1
  check "no display: one line that says so and what to do" \
    one_line "$tmp/nodisplay.err" "rcheli: no X display (DISPLAY is not set): .*xvfb-run"
  check "no display: nothing announced" test ! -s "$tmp/nodisplay.out"
done
check "no display: no flight in the flights folder" none_in "$flights"
check "no display: the recording named is as it was" same "$tmp/keep.rcrec" "$tmp/keep.before"
DISPLAY=:987 briefly "$sim" --free-flight --keyboard-sticks >/dev/null 2>"$tmp/baddisplay.err" </dev/null
check "a display that does not answer is named" one_line "$tmp/baddisplay.err" "cannot open the X display ':987'"

# 2. --record onto a file that is no recording: refused unless --force.
printf 'three years of notes\n' >"$tmp/notes.txt"
cp "$tmp/notes.txt" "$tmp/notes.before"
briefly "$sim" --free-flight --keyboard-sticks --record "$tmp/notes.txt" >/dev/null 2>"$tmp/notes.err"
rc=$?
check "a file that is no recording is refused" test "$rc" -eq 1
check "saying why and how to replace it" grep -q "not a flight recording.*--force" "$tmp/notes.err"
check "and it is left as it was" same "$tmp/notes.txt" "$tmp/notes.before"
check "--force is in the help" grep -q -- "--force" <(briefly "$sim" --help)
mkrec_forced() {
  "$sim" --free-flight --keyboard-sticks --record "$tmp/notes.txt" --force >"$tmp/forced.out" 2>&1 &
  local pid=$!
  others="$others $pid"
  wait_for "the forced recording" grep -q "Recording this flight" "$tmp/forced.out"
  sleep 0.3
  kill -TERM "$pid"
  ended "$pid"
}
mkrec_forced
check "with --force it is replaced by a recording" \
  flies "$tmp/notes.txt"

# 3. Two simulators on one file: the second is refused, the first records on.
RCHELI_STATE_LOG=$tmp/first.csv "$sim" --free-flight --keyboard-sticks --record "$tmp/keep.rcrec" \
  >"$tmp/first.out" 2>&1 &
sim_pid=$!
wait_for "the first recording" grep -q "Recording this flight" "$tmp/first.out"
briefly "$sim" --free-flight --keyboard-sticks --record "$tmp/keep.rcrec" >/dev/null 2>"$tmp/second.err"
rc=$?
check "a second simulator on the same file is refused" test "$rc" -eq 1
check "saying another one records there" grep -q "another program is recording to it" "$tmp/second.err"

# 4. The ending signals: every tick and the end mark on the disk first.
signal_case() {  # signal_case SIGNAL: the flight sim_pid records to $tmp/keep.rcrec ends by SIGNAL
  local sig=$1 log=$2
  wait_for "two seconds of ticks" rows_over "$log" 36
  kill -"$sig" "$sim_pid"
  check "SIG$sig ends the simulator" ended "$sim_pid"
  sim_pid=""
  check "SIG$sig: by the signal" test "$rc" -eq $((128 + $(kill -l "$sig")))
  briefly "$fly" "$tmp/keep.rcrec" >"$tmp/$sig.fly.csv" 2>"$tmp/$sig.fly.err"
  check "SIG$sig: the recording flies" test $? -eq 0
  check "SIG$sig: with its end mark" test ! -s "$tmp/$sig.fly.err"
  check "SIG$sig: every tick flown is recorded" \
    test "$(wc -l <"$tmp/$sig.fly.csv")" -eq "$(wc -l <"$log")"
}
signal_case TERM "$tmp/first.csv"
for sig in INT HUP; do
  # A script's background job ignores SIGINT unless told otherwise.
  RCHELI_STATE_LOG=$tmp/$sig.csv env --default-signal=INT "$sim" --free-flight --keyboard-sticks --record "$tmp/keep.rcrec" \
    >/dev/null 2>&1 &
  sim_pid=$!
  signal_case "$sig" "$tmp/$sig.csv"
done

# 5. A FIFO takes the recording and stays a FIFO; one nobody reads is refused.
mkfifo "$tmp/pipe" "$tmp/unread"
cat "$tmp/pipe" >"$tmp/piped.rcrec" &
cat_pid=$!
"$sim" --free-flight --keyboard-sticks --record "$tmp/pipe" >/dev/null 2>&1 &
sim_pid=$!
wait_for "bytes through the FIFO" test -s "$tmp/piped.rcrec"
sleep 0.5
kill -TERM "$sim_pid"
ended "$sim_pid"
sim_pid=""
wait "$cat_pid"
cat_pid=""
briefly "$fly" "$tmp/piped.rcrec" >/dev/null 2>"$tmp/piped.err"
check "a recording through a FIFO flies, end mark and all" test $? -eq 0 -a ! -s "$tmp/piped.err"
check "and the FIFO is still a FIFO" test -p "$tmp/pipe"
"$sim" --free-flight --keyboard-sticks --record "$tmp/unread" >/dev/null 2>"$tmp/unread.err" &
pid=$!
others="$others $pid"
check "a FIFO nobody reads ends the start" ended "$pid"
check "saying so" grep -q "a FIFO that nobody reads" "$tmp/unread.err"
check "and stays a FIFO" test -p "$tmp/unread"
briefly "$sim" --replay "$tmp/unread" >/dev/null 2>"$tmp/unwritten.err"
check "--replay of a FIFO nobody writes ends, saying so" grep -q "a FIFO that nobody writes" "$tmp/unwritten.err"
# The state log follows no link planted in its place.
ln -s "$tmp/notes.before" "$tmp/planted.csv"
RCHELI_STATE_LOG=$tmp/planted.csv briefly "$sim" --free-flight --keyboard-sticks >/dev/null 2>"$tmp/planted.err"
check "a state log that is a link is refused" grep -q "state log .*planted.csv: .*symbolic link" "$tmp/planted.err"
check "and what it points at is left as it was" grep -q "three years of notes" "$tmp/notes.before"
# RCHELI_STATS on a FIFO nobody reads: said, and the simulator runs on.
RCHELI_STATS=$tmp/unread "$sim" --free-flight --keyboard-sticks --no-record >/dev/null \
  2>"$tmp/stats.err" &
sim_pid=$!
wait_for "the stats complaint" grep -q "RCHELI_STATS: .*a FIFO that nobody reads" "$tmp/stats.err"
check "RCHELI_STATS on a FIFO nobody reads is said" grep -q "a FIFO that nobody reads" "$tmp/stats.err"
check "and the simulator runs on" kill -0 "$sim_pid"
kill -TERM "$sim_pid"
ended "$sim_pid"
sim_pid=""

# 6. The recording is made at the first tick that flies: a transmitter
# that never sends leaves no flight behind.
mkdir -p "$XDG_CONFIG_HOME/rcheli/ports"
python3 -c '
import os, pty, sys, time
master, slave = pty.openpty()
print(os.ttyname(slave), flush=True)
os.close(slave)
time.sleep(60)
' >"$tmp/pty" &
others="$others $!"
wait_for "a pseudo-terminal" test -s "$tmp/pty"
ln -sf "$(head -n1 "$tmp/pty")" "$XDG_CONFIG_HOME/rcheli/ports/COM9"
rm -rf "$flights"
"$sim" --free-flight --port 9 >"$tmp/silent.out" 2>&1 &
sim_pid=$!
sleep 1.5
check "the window waits for the transmitter" kill -0 "$sim_pid"
kill -TERM "$sim_pid"
ended "$sim_pid"
sim_pid=""
check "no frame, no flight in the flights folder" none_in "$flights"
check "and nothing announced" sh -c "! grep -q 'Recording this flight' '$tmp/silent.out'"

# 7. The end of a flight says where it was saved, and --replay-last (the
# desktop entry's "Watch the last flight again") shows it.
briefly "$sim" --replay-last >/dev/null 2>"$tmp/nolast.err"
check "--replay-last with no flight yet says so" grep -q "no flight in the flights folder" "$tmp/nolast.err"
"$sim" --free-flight --keyboard-sticks >"$tmp/flown.out" 2>&1 &
sim_pid=$!
wait_for "a flight in the flights folder" grep -q "Recording this flight" "$tmp/flown.out"
sleep 0.5
kill -TERM "$sim_pid"
ended "$sim_pid"
sim_pid=""
saved=$(sed -n 's/^Recording this flight to //p' "$tmp/flown.out")
check "the end says where the flight is saved and how to watch it" \
  grep -q "This flight is saved in $saved (.* ticks); watch it again with: rcheli --replay $saved" "$tmp/flown.out"
"$sim" --replay-last >"$tmp/last.out" 2>&1 &
sim_pid=$!
wait_for "the replay" grep -q "Replaying" "$tmp/last.out"
check "--replay-last shows the newest flight" grep -qx "Replaying $saved" "$tmp/last.out"
sleep 0.5
check "in its window" kill -0 "$sim_pid"
kill -TERM "$sim_pid"
ended "$sim_pid"
sim_pid=""

# 8. A crafted options word reaches the terminal escaped.
python3 - "$tmp/crafted.rcrec" <<'PY'
import struct, sys, zlib
options = b"mode=free-flight x=\x1b]0;PWNED\x07\x1b[2J"
head = b"\x89RCREC\n\x1a" + struct.pack("<HHId", 1, 1, 28 + len(options) + 4, 0.055)
head += struct.pack("<HH", 20, len(options)) + options
open(sys.argv[1], "wb").write(head + struct.pack("<I", zlib.crc32(head)))
PY
briefly "$sim" --replay "$tmp/crafted.rcrec" >"$tmp/crafted.out" 2>"$tmp/crafted.err"
rc=$?
check "a crafted recording is refused" test "$rc" -eq 1
check "its bytes escaped" grep -q 'x=\\x1b\]0;PWNED\\x07' "$tmp/crafted.err"
no_controls() { ! LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f]' "$@"; }
check "no control byte reaches the terminal" no_controls "$tmp/crafted.err" "$tmp/crafted.out"

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
