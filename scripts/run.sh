#!/usr/bin/env bash
# Builds the tree and runs the simulator with its launcher, rcheli-run, on
# the programs just built. The options are rcheli-run's (see its --help or
# dist/man/rcheli-run.1):
#
#   scripts/run.sh              the calibrated USB transmitter if there is a
#                               calibration, else free flight on the window's
#                               keys with the beginner preset (a first flight)
#   scripts/run.sh --neutral    the virtual transmitter, neutral sticks
#   scripts/run.sh --keyboard   the virtual transmitter, sticks on this terminal's keys,
#                               with the beginner preset (add --no-beginner for none)
#   scripts/run.sh --keyboard-sticks
#                               no transmitter: the window's keys are the sticks
#                               (--window-keys, the old name, still works)
#   scripts/run.sh --joystick [NAME|INDEX]
#                               a USB transmitter in joystick mode
#   scripts/run.sh --port N     a real transmitter interface linked as COM<N>
#
# The simulator ends when its window is closed or on Ctrl-C; the virtual
# transmitter ends with it and removes its COM link. On a machine without a
# screen: tests/support/with_display.sh scripts/run.sh
set -euo pipefail
cd "$(dirname "$0")/.."

case ${1:-} in -h | --help) sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
# Before the build, which takes minutes the first time.
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no X display (DISPLAY is not set). On a machine without a screen, try:" >&2
  echo "  tests/support/with_display.sh scripts/run.sh" >&2
  exit 1
fi
echo "run.sh: checking packages and building (the first time takes a few minutes)" >&2
RCHELI_TARGETS="rcheli rcheli-tx rcheli-fly" scripts/setup.sh build >&2
RCHELI_SIMULATOR=build/app/rcheli RCHELI_TX=build/tools/tx/rcheli-tx exec build/dist/rcheli-run "$@"
