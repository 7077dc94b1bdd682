#!/usr/bin/env bash
# --help and --version to an output that takes no bytes (/dev/full, or a
# pipe closed at once) end with a failing status and a line on stderr that
# says why, on every program named.
#   output_errors_test.sh PROGRAM...
set -u
source "$(dirname "$0")/../support/waits.sh"
failures=0
for program in "$@"; do
  name=$(basename "$program")
  for option in --help --version; do
    err=$(timeout -k 5 "$wait_limit" "$program" "$option" 2>&1 >/dev/full </dev/null)
    status=$?
    if [ "$status" -eq 0 ] || ! grep -q "^$name: cannot write the output: No space left on device" <<<"$err"; then
      echo "FAIL: $name $option >/dev/full: status $status, said: $err"
      failures=$((failures + 1))
    fi
  done
done
echo "$failures failed"
[ $failures -eq 0 ]
