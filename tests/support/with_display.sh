#!/usr/bin/env bash
# Runs a command with an X display. Uses $DISPLAY when it is set and works;
# otherwise starts a private Xvfb (24-bit, Mesa's software renderer) for the
# length of the command, 640 x 480 unless RCHELI_SCREEN says WIDTHxHEIGHT.
set -u
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
source "$(dirname "$0")/waits.sh"
fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${RCHELI_SCREEN:-640x480}x24" -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fd_file"' EXIT
started "$xvfb" Xvfb
wait_for "Xvfb's display number" test -s "$fd_file"
export DISPLAY=":$(head -n1 "$fd_file")"
"$@"
