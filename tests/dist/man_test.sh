#!/usr/bin/env bash
# Every manual page renders without a warning from mandoc or groff, and
# names every long option its program's --help lists.
#   man_test.sh MAN_DIR PROGRAM...   (PROGRAM paths; the page is NAME.1)
set -u
dir=$1
shift
failures=0
for page in "$dir"/*.1; do
  out=$( { mandoc -T lint -W warning "$page"; groff -ww -man -z "$page"; } 2>&1)
  if [ -n "$out" ]; then echo "FAIL: $page: $out"; failures=$((failures + 1)); fi
done
for program in "$@"; do
  page=$dir/$(basename "$program").1
  [ -f "$page" ] || { echo "FAIL: no page for $program"; failures=$((failures + 1)); continue; }
  text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
  for option in $("$program" --help </dev/null 2>&1 | grep -o -E -- '--[a-z][a-z-]+' | sort -u); do
    grep -q -e "$option\b" <<<"$text" || {
      echo "FAIL: $page does not describe $option"
      failures=$((failures + 1))
    }
  done
done
echo "$failures failed"
[ $failures -eq 0 ]
