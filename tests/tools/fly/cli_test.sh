#!/usr/bin/env bash
# rcheli-fly's command line: errors are clear and end with a non-zero status.
set -u
fly=$1
source "$(dirname "$0")/../../support/waits.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Each run of rcheli-fly, for at most the deadline.
bounded() { timeout -k 5 "$wait_limit" "$@"; }

# expect STATUS PATTERN -- ARGS...: the exit status is STATUS ("nonzero" for
# any failure) and standard error matches PATTERN.
expect() {
  local want=$1 pattern=$2
  shift 3
  bounded "$fly" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local got=$?
  if { [ "$want" = nonzero ] && [ $got -eq 0 ]; } || { [ "$want" != nonzero ] && [ $got -ne "$want" ]; } \
    || ! grep -q -- "$pattern" "$tmp/err"; then
    fail_now "rcheli-fly $* -> status $got, stderr: $(head -c 500 "$tmp/err")"
  fi
  passed=$((passed + 1))
}

printf '\x0d\x02\x26\x01\xf4\x01\xc2\x01\xf4\x00' >"$tmp/frame"
cat "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" >"$tmp/two-ticks"
printf 'no sync byte here' >"$tmp/garbage"
# Full collective with every hold off: the model tumbles and its state
# turns non-finite after a few hundred ticks.
printf '\x0d\x02\x26\x01\xf4\x03\x84\x01\xf4\x00' >"$tmp/full"
for _ in 1 2 3 4 5 6 7 8 9 10 11; do cat "$tmp/full" "$tmp/full" >"$tmp/full2"; mv "$tmp/full2" "$tmp/full"; done

# A wrong command line: one line in plain words and "try --help", status 2,
# nothing on standard output. ARGS (STREAM: a stream of two ticks) | the line.
while IFS='|' read -r args line; do
  # shellcheck disable=SC2086 # the words of ARGS are the arguments
  bounded "$fly" ${args//STREAM/$tmp/two-ticks} >"$tmp/out" 2>"$tmp/err" </dev/null
  status=$?
  line=${line//STREAM/$tmp/two-ticks}
  if [ $status -ne 2 ] || [ -s "$tmp/out" ] || [ "$(cat "$tmp/err")" != "rcheli-fly: $line; try --help" ]; then
    fail_now "rcheli-fly $args -> status $status, stderr: $(head -c 500 "$tmp/err")"
  fi
  passed=$((passed + 1))
done <<'END'
--bogus STREAM|unknown option --bogus
--bogus|unknown option --bogus
|FILE is missing
STREAM STREAM|unexpected argument 'STREAM'
--holds w,x STREAM|--holds: 'w,x' is not 'none' or a comma list of u,v,w,p,q,r
--holds|--holds needs LIST|none
--ticks -3 STREAM|--ticks: '-3' is not a whole number, 0 or more
--ticks x STREAM|--ticks: 'x' is not a whole number, 0 or more
--ticks|--ticks needs N
--start-z up STREAM|--start-z: 'up' is not a number
--start-z nan STREAM|--start-z: 'nan' is not a number
--lesson 10 STREAM|--lesson: '10' is not a whole number from 1 to 9
--gyro-gain 1.6 STREAM|--gyro-gain: '1.6' is not a number from 0 to 1.5
--seed -1 STREAM|--seed: '-1' is not a whole number, 0 or more
--gusts x STREAM|--gusts: 'x' is not off, light, moderate or strong
--quiet=maybe STREAM|--quiet takes no value
END
expect 2 "cannot read $tmp/missing" -- "$tmp/missing"
expect 1 "no complete transmitter frame" -- "$tmp/garbage"
expect 1 "holds 1 frames, fewer than the 3 of one tick" -- "$tmp/frame"
expect 0 "state first became non-finite at tick" -- --holds none --quiet "$tmp/full"

# Standard input, and the rows that come out.
bounded "$fly" - <"$tmp/two-ticks" >"$tmp/out" 2>"$tmp/err" || fail_now "reading stdin"
[ "$(wc -l <"$tmp/out")" -eq 3 ] || fail_now "expected header and two rows"
head -n1 "$tmp/out" | grep -q '^tick,collective,.*,moment_z,render_z,time,channel_0,.*,gyro,lesson,attempt,lesson_result,inside,stretch,longest,mean_distance$' || fail_now "header"

# Write errors: reported with the output's name and a non-zero status, on
# a file that may grow no further (and on /dev/full where there is one).
for _ in 1 2 3 4 5; do cat "$tmp/two-ticks" "$tmp/two-ticks"; done >"$tmp/ten-ticks"
(
  trap '' XFSZ
  ulimit -f 1 # KiB: ten rows do not fit
  bounded "$fly" "$tmp/ten-ticks" >"$tmp/big" 2>"$tmp/err"
) </dev/null
status=$?
if [ $status -eq 0 ] || ! grep -q "error writing standard output: File too large" "$tmp/err"; then
  fail_now "output past the file size limit -> status $status, stderr: $(cat "$tmp/err")"
fi
if [ -c /dev/full ]; then
  bounded "$fly" --quiet "$tmp/two-ticks" >/dev/full 2>"$tmp/err"
  status=$?
  if [ $status -eq 0 ] || ! grep -q "error writing standard output: No space left" "$tmp/err"; then
    fail_now "rcheli-fly >/dev/full -> status $status, stderr: $(cat "$tmp/err")"
  fi
fi

# --ticks N stops reading at N: input that goes on (a pipe left open, or
# endless bytes behind the frames) does not hold it back.
mkfifo "$tmp/pipe"
exec 3<>"$tmp/pipe" # held open for writing: the reader never sees an end
cat "$tmp/two-ticks" >&3
bounded "$fly" --ticks 2 - <"$tmp/pipe" >"$tmp/out" 2>"$tmp/err"
status=$?
exec 3>&-
if [ $status -ne 0 ] || [ "$(wc -l <"$tmp/out")" -ne 3 ]; then
  fail_now "--ticks 2 on a pipe left open -> status $status, $(wc -l <"$tmp/out") lines"
fi
{ cat "$tmp/two-ticks"; cat /dev/zero; } | bounded "$fly" --ticks 2 - >"$tmp/out" 2>"$tmp/err"
status=${PIPESTATUS[1]}
if [ "$status" -ne 0 ] || [ "$(wc -l <"$tmp/out")" -ne 3 ]; then
  fail_now "--ticks 2 on frames then endless zeros -> status $status, $(wc -l <"$tmp/out") lines"
fi

# A lesson on a stream: the score's columns and, last on standard error,
# its result; the status is the run's. No line when no tick was flown.
for _ in 1 2 3 4 5 6; do cat "$tmp/two-ticks"; done >"$tmp/lesson.bin"
bounded "$fly" --lesson 2 "$tmp/lesson.bin" >"$tmp/out" 2>"$tmp/err"
status=$?
last=$(tail -n1 "$tmp/err")
if [ $status -ne 0 ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] \
  || [[ $last != "lesson 2: not passed; 1 attempt; longest stretch 0.00 s of the 15 s needed, 0.00 s inside, mean distance "*" ft" ]]; then
  fail_now "--lesson 2 -> status $status, stderr: $(head -c 500 "$tmp/err")"
fi
tail -n1 "$tmp/out" | grep -q ',2,1,0,0,0,0,[0-9.e-]*$' || fail_now "lesson columns: $(tail -n1 "$tmp/out")"
expect 1 "fewer than the 6 of one tick" -- --lesson 2 "$tmp/frame"
if grep -q "^lesson" "$tmp/err"; then fail_now "a lesson line without a tick flown: $(cat "$tmp/err")"; fi
bounded "$fly" --lesson 2 --ticks 0 "$tmp/lesson.bin" >"$tmp/out" 2>"$tmp/err" || fail_now "--ticks 0"
[ ! -s "$tmp/err" ] || fail_now "--lesson 2 --ticks 0 said: $(cat "$tmp/err")"

echo "every check passed"
