#!/usr/bin/env bash
# rcheli-fly's command line: errors are clear and end with a non-zero status.
set -u
fly=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

# expect STATUS PATTERN -- ARGS...: the exit status is STATUS ("nonzero" for
# any failure) and standard error matches PATTERN.
expect() {
  local want=$1 pattern=$2
  shift 3
  "$fly" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  local got=$?
  if { [ "$want" = nonzero ] && [ $got -eq 0 ]; } || { [ "$want" != nonzero ] && [ $got -ne "$want" ]; } \
    || ! grep -q -- "$pattern" "$tmp/err"; then
    echo "FAIL: rcheli-fly $* -> status $got, stderr: $(cat "$tmp/err")"
    failures=$((failures + 1))
  fi
}

printf '\x0d\x02\x26\x01\xf4\x01\xc2\x01\xf4\x00' >"$tmp/frame"
cat "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" "$tmp/frame" >"$tmp/two-ticks"
printf 'no sync byte here' >"$tmp/garbage"
# Full collective with every hold off: the model tumbles and its state
# turns non-finite after a few hundred ticks.
printf '\x0d\x02\x26\x01\xf4\x03\x84\x01\xf4\x00' >"$tmp/full"
for _ in 1 2 3 4 5 6 7 8 9 10 11; do cat "$tmp/full" "$tmp/full" >"$tmp/full2"; mv "$tmp/full2" "$tmp/full"; done

expect 2 "--bogus" -- --bogus "$tmp/two-ticks"
expect 2 "FILE is required" --                # no file named
expect 2 "not 'none' or a comma list" -- --holds w,x "$tmp/two-ticks"
expect 2 "cannot read $tmp/missing" -- "$tmp/missing"
expect 1 "no complete transmitter frame" -- "$tmp/garbage"
expect 0 "fewer than the three" -- "$tmp/frame"
expect 2 "ticks" -- --ticks -3 "$tmp/two-ticks"
expect 0 "state first became non-finite at tick" -- --holds none --quiet "$tmp/full"

# Standard input, and the rows that come out.
"$fly" - <"$tmp/two-ticks" >"$tmp/out" 2>"$tmp/err" || { echo "FAIL: reading stdin"; failures=$((failures + 1)); }
[ "$(wc -l <"$tmp/out")" -eq 3 ] || { echo "FAIL: expected header and two rows"; failures=$((failures + 1)); }
head -n1 "$tmp/out" | grep -q '^tick,collective,.*,moment_z,render_z$' || { echo "FAIL: header"; failures=$((failures + 1)); }

echo "$((11 - failures)) passed, $failures failed"
[ $failures -eq 0 ]
