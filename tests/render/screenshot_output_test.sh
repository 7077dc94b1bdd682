#!/usr/bin/env bash
# Where rcheli-screenshot writes: a PNG file replaced whole, the file a link
# names (the link kept), a FIFO in place (it stays a FIFO), a device that
# takes no bytes refused with the reason (it stays a device), and never
# through a link planted beside the output.
#   screenshot_output_test.sh RCHELI_SCREENSHOT   (under a display)
set -u
shot=$1
source "$(dirname "$0")/../support/waits.sh"
dir=$(mktemp -d)
reader=""
trap '[ -n "$reader" ] && kill "$reader" 2>/dev/null; rm -rf "$dir"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
png() { [ "$(head -c 8 "$1" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }
shoot() { timeout -k 5 "$wait_limit" "$shot" "$@" 2>"$dir/err"; }  # at most the deadline

echo precious >"$dir/victim"
ln -s "$dir/victim" "$dir/out.png.partial"
shoot "$dir/out.png" || fail "a new PNG: $(cat "$dir/err")"
png "$dir/out.png" || fail "the PNG's bytes"
echo precious | cmp -s - "$dir/victim" || fail "written through a link planted beside it"
shoot "$dir/out.png" || fail "a PNG replaced"
png "$dir/out.png" || fail "the replaced PNG's bytes"
ln -s "$dir/victim" "$dir/link.png"
shoot "$dir/link.png" || fail "through a link: $(cat "$dir/err")"
[ -L "$dir/link.png" ] && png "$dir/victim" || fail "a link: its file replaced, the link kept"

mkfifo "$dir/fifo"
cat "$dir/fifo" >"$dir/from-fifo" &
reader=$!
shoot "$dir/fifo" || fail "into a FIFO: $(cat "$dir/err")"
for _ in $(seq $((wait_limit * 20))); do kill -0 "$reader" 2>/dev/null || break; sleep 0.05; done
kill -0 "$reader" 2>/dev/null && fail "nothing came through the FIFO"
kill "$reader" 2>/dev/null
reader=""
[ -p "$dir/fifo" ] || fail "the FIFO became something else"
png "$dir/from-fifo" || fail "the PNG through the FIFO"

if mknod "$dir/full" c 1 7 2>/dev/null; then  # a copy of /dev/full, where root can make one
  shoot "$dir/full"
  status=$?
  [ $status -eq 1 ] || fail "a full device: status $status"
  grep -q "could not write $dir/full: .*No space left on device" "$dir/err" ||
    fail "a full device: said $(cat "$dir/err")"
  [ -c "$dir/full" ] || fail "the device became something else"
fi
shoot "$dir"
[ $? -eq 1 ] || fail "a folder is not refused"
[ -d "$dir" ] || fail "the folder became something else"
[ -z "$(find "$dir" -name '.*' -newer "$dir/victim")" ] || fail "a temporary left: $(ls -A "$dir")"
echo "$failures failed"
[ $failures -eq 0 ]
