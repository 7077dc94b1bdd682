#!/usr/bin/env bash
# Runs a command with an X display. Uses $DISPLAY when it is set and works;
# otherwise starts a private Xvfb (24-bit, Mesa's software renderer) for the
# length of the command, 640 x 480 unless RCHELI_SCREEN says WIDTHxHEIGHT.
set -u
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$@"
fi
fd_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 "${RCHELI_SCREEN:-640x480}x24" -nolisten tcp -noreset 3>"$fd_file" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -f "$fd_file"' EXIT
for _ in $(seq 100); do
  [ -s "$fd_file" ] && break
  kill -0 $xvfb 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  sleep 0.05
done
[ -s "$fd_file" ] || { echo "Xvfb gave no display number" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fd_file")"
"$@"
