#!/usr/bin/env bash
# rcheli-run: which transmitter it starts, what it tells the simulator, and
# that either program ending ends the other. Stand-in programs record what
# they are given; the last case flies the real ones under a display.
#   launcher_test.sh RCHELI_RUN RCHELI RCHELI_TX WITH_DISPLAY
set -u
run=$1 real_sim=$2 real_tx=$3 with_display=$4
source "$(dirname "$0")/../support/waits.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# A stand-in transmitter: prints its COM line, records its arguments, waits
# to be ended (or ends by itself after $TX_LIFE seconds).
cat >"$tmp/tx" <<'END'
#!/bin/bash
[ "${1:-}" = --config-folder ] && { echo "$XDG_CONFIG_HOME/rcheli"; exit 0; }
echo "$*" >"$STUB_DIR/tx.args"
trap 'echo ended >"$STUB_DIR/tx.ended"; exit 0' TERM
echo COM7
sleep "${TX_LIFE:-30}" & wait $!
END
# A stand-in simulator: its help lists --free-flight when $SIM_FREE is set;
# otherwise it records its arguments and the prompt answer, and lives for
# $SIM_LIFE seconds.
cat >"$tmp/sim" <<'END'
#!/bin/bash
if [ "${1:-}" = --help ]; then [ -n "${SIM_FREE:-}" ] && echo "  --free-flight  fly freely"; exit 0; fi
echo "$*" >"$STUB_DIR/sim.args"
read -r answer; echo "$answer" >"$STUB_DIR/sim.answer"
trap 'echo ended >"$STUB_DIR/sim.ended"; exit 0' TERM
sleep "${SIM_LIFE:-0}" & wait $!
END
chmod +x "$tmp/tx" "$tmp/sim"

# launch NAME [ENV=VALUE...] -- ARGS: runs the launcher on the stand-ins in
# a fresh folder, for at most the deadline; the status goes to
# $tmp/NAME/status, and a failed check shows its output.
launch() {
  local name=$1
  shift
  local env=()
  while [ "$1" != -- ]; do env+=("$1"); shift; done
  shift
  mkdir -p "$tmp/$name/config"
  logs=("$tmp/$name/out" "$tmp/$name/err")
  env DISPLAY=:none XDG_CONFIG_HOME="$tmp/$name/config" STUB_DIR="$tmp/$name" \
    RCHELI_SIMULATOR="$tmp/sim" RCHELI_TX="$tmp/tx" "${env[@]}" \
    timeout -k 5 "$wait_limit" "$run" "$@" </dev/null >"$tmp/$name/out" 2>"$tmp/$name/err"
  echo $? >"$tmp/$name/status"
}
field() { cat "$tmp/$1/$2" 2>/dev/null; }

# From a build tree (its dist/rcheli-run), with no variables naming them,
# it runs the build's programs.
mkdir -p "$tmp/tree/dist" "$tmp/tree/app" "$tmp/tree/tools/tx" "$tmp/build"
cp "$run" "$tmp/tree/dist/rcheli-run"
cp "$tmp/sim" "$tmp/tree/app/rcheli"
cp "$tmp/tx" "$tmp/tree/tools/tx/rcheli-tx"
env -u RCHELI_SIMULATOR -u RCHELI_TX DISPLAY=:none XDG_CONFIG_HOME="$tmp/build" STUB_DIR="$tmp/build" \
  timeout -k 5 "$wait_limit" "$tmp/tree/dist/rcheli-run" </dev/null >"$tmp/build/out" 2>&1
check "from a build tree: the build's simulator and transmitter" \
  test "$(field build sim.answer)" = 7 -a "$(field build tx.args)" = --quiet-prompt
rm "$tmp/tree/app/rcheli"
env -u RCHELI_SIMULATOR -u RCHELI_TX DISPLAY=:none XDG_CONFIG_HOME="$tmp/build" \
  timeout -k 5 "$wait_limit" "$tmp/tree/dist/rcheli-run" </dev/null >"$tmp/build/out" 2>&1
check "no simulator: says where it looks and how to name another" \
  grep -q "RCHELI_SIMULATOR=PATH" "$tmp/build/out"

# The simulator ends first: the transmitter is ended, the prompt answered.
launch plain --
check "plain: status 0" [ "$(field plain status)" = 0 ]
check "plain: neutral virtual transmitter, no hint to type the number" [ "$(field plain tx.args)" = --quiet-prompt ]
check "plain: prompt answered with the COM number" [ "$(field plain sim.answer)" = 7 ]
check "plain: no --free-flight when rcheli lacks it" [ "$(field plain sim.args)" = "" ]
check "plain: transmitter ended with the simulator" [ "$(field plain tx.ended)" = ended ]

# Free flight when the simulator has it, unless --exact; arguments after --.
launch free SIM_FREE=1 -- --neutral -- --holds w
check "free: --free-flight passed first" [ "$(field free sim.args)" = "--free-flight --holds w" ]
# With no transmitter set up, a newcomer flies on the window's keys with the
# beginner preset.
launch newcomer SIM_FREE=1 --
check "newcomer: window keys and the beginner preset" \
  [ "$(field newcomer sim.args)" = "--free-flight --beginner --keyboard-sticks" ]
check "newcomer: no transmitter" [ ! -e "$tmp/newcomer/tx.args" ]
check "newcomer: says so" grep -q "window's keys" "$tmp/newcomer/err"
launch newcomer2 SIM_FREE=1 -- -- --beginner
check "newcomer: --beginner not given twice" \
  [ "$(field newcomer2 sim.args)" = "--free-flight --beginner --keyboard-sticks" ]
launch exact SIM_FREE=1 -- --exact
check "exact: no --free-flight" [ "$(field exact sim.args)" = "" ]
launch plainnewcomer SIM_FREE=1 -- --no-beginner
check "newcomer, --no-beginner: no preset" \
  [ "$(field plainnewcomer sim.args)" = "--free-flight --keyboard-sticks" ]
# The virtual transmitter on this terminal's keys flies the beginner preset
# too in free flight, unless --no-beginner.
launch keysfree SIM_FREE=1 -- --keyboard
check "keyboard, free flight: the beginner preset" [ "$(field keysfree sim.args)" = "--free-flight --beginner" ]
check "keyboard, free flight: on the terminal's keys" [ "$(field keysfree tx.args)" = "--quiet-prompt --keyboard" ]
launch keysplain SIM_FREE=1 -- --keyboard --no-beginner
check "keyboard --no-beginner: no preset" [ "$(field keysplain sim.args)" = "--free-flight" ]
launch keystwice SIM_FREE=1 -- --keyboard -- --beginner
check "keyboard: --beginner not given twice" [ "$(field keystwice sim.args)" = "--free-flight --beginner" ]
launch keysexact SIM_FREE=1 -- --keyboard --exact
check "keyboard --exact: no preset" [ "$(field keysexact sim.args)" = "" ]

# The transmitter's source: keyboard, joystick, and the calibrated one by
# default; --neutral wins over a calibration.
launch keys -- --keyboard
check "keyboard: --keyboard to the transmitter" [ "$(field keys tx.args)" = "--quiet-prompt --keyboard" ]
launch stick -- --joystick taranis
check "joystick NAME" [ "$(field stick tx.args)" = "--quiet-prompt --joystick taranis" ]
mkdir -p "$tmp/calibrated/config/rcheli" "$tmp/neutral/config/rcheli"
touch "$tmp/calibrated/config/rcheli/transmitter.conf" "$tmp/neutral/config/rcheli/transmitter.conf"
launch calibrated --
check "calibration: --joystick by default" [ "$(field calibrated tx.args)" = "--quiet-prompt --joystick" ]
launch neutral -- --neutral
check "calibration, --neutral: fixed sticks" [ "$(field neutral tx.args)" = --quiet-prompt ]

# A real interface: no transmitter, the prompt answered with its number.
launch port -- --port 3
check "port: answered 3" [ "$(field port sim.answer)" = 3 ]
check "port: no transmitter" [ ! -e "$tmp/port/tx.args" ]

# The window's own keys, by their name and by the old one: no transmitter,
# the simulator in free flight with --keyboard-sticks after the arguments
# for it; not in the exact mode.
for name in --keyboard-sticks --window-keys; do
  launch window SIM_FREE=1 -- $name -- --beginner
  check "$name: simulator args" [ "$(field window sim.args)" = "--free-flight --beginner --keyboard-sticks" ]
  check "$name: no transmitter" [ ! -e "$tmp/window/tx.args" ]
  rm -rf "$tmp/window"
  launch window SIM_FREE=1 -- $name --exact
  check "$name --exact: status 2" [ "$(field window status)" = 2 ]
  check "$name --exact: free flight only" [ "$(field window err)" = "rcheli-run: --keyboard-sticks flies in free flight only; try --help" ]
  rm -rf "$tmp/window"
done
launch help -- --help
check "help: the window's keys by their name" grep -q -e "--keyboard-sticks" "$tmp/help/out"
check "help: and the old name" grep -q -e "--window-keys, its old name" "$tmp/help/out"
# The simulator takes both names for the one flag too (which no port goes with).
for name in --keyboard-sticks --window-keys; do
  check "rcheli $name is its keyboard-sticks flag" \
    bash -c '"$1" "$2" --port 1 </dev/null 2>&1 | grep -q -e "--port cannot be used with --keyboard-sticks"' _ "$real_sim" $name
done

# A lesson: passed on to the simulator, in free flight only.
launch lesson SIM_FREE=1 -- --neutral --lesson 1 -- --gusts light
check "--lesson: simulator args" [ "$(field lesson sim.args)" = "--free-flight --lesson 1 --gusts light" ]
launch lessonkeys SIM_FREE=1 -- --keyboard-sticks --lesson 02
check "--lesson on the window's keys" [ "$(field lessonkeys sim.args)" = "--free-flight --lesson 2 --keyboard-sticks" ]
launch lessonexact SIM_FREE=1 -- --exact --lesson 1
check "--lesson --exact: status 2" [ "$(field lessonexact status)" = 2 ]
check "--lesson --exact: free flight only" [ "$(field lessonexact err)" = "rcheli-run: --lesson flies in free flight only; try --help" ]
check "help: --lesson" grep -q -e "--lesson N" "$tmp/help/out"

# The transmitter ends first: the simulator is ended.
launch txends TX_LIFE=0.5 SIM_LIFE=30 --
check "transmitter end: simulator ended" [ "$(field txends sim.ended)" = ended ]
check "transmitter end: its status 0" [ "$(field txends status)" = 0 ]

# A wrong command line: one line in plain words, as rcheli words it, and
# "try --help", status 2 (ARGS|the line); a transmitter that does not
# start, status 1.
while IFS='|' read -r args said; do
  rm -rf "$tmp/bad"
  # shellcheck disable=SC2086 # the words of ARGS are the arguments
  launch bad -- $args
  check "'$args': status 2" [ "$(field bad status)" = 2 ]
  check "'$args': one line" [ "$(field bad err)" = "rcheli-run: $said; try --help" ]
done <<'END'
--bogus|unknown option --bogus
--port|--port needs N
--port x|--port: 'x' is not a whole number from 0 to 255
--port 256|--port: '256' is not a whole number from 0 to 255
--port -1|--port: '-1' is not a whole number from 0 to 255
--lesson|--lesson needs N
--lesson x|--lesson: 'x' is not a lesson number (rcheli --lessons lists them)
END
printf '#!/bin/sh\necho "no pty" >&2; exit 1\n' >"$tmp/badtx" && chmod +x "$tmp/badtx"
launch notx RCHELI_TX="$tmp/badtx" --
check "failed transmitter: status 1" [ "$(field notx status)" = 1 ]
check "failed transmitter: said so" grep -q "did not start" "$tmp/notx/err"
printf '#!/bin/sh\necho "no joysticks connected" >&2; exit 3\n' >"$tmp/nostick-tx" && chmod +x "$tmp/nostick-tx"
launch nostick RCHELI_TX="$tmp/nostick-tx" -- --joystick
check "no joystick: status 1" [ "$(field nostick status)" = 1 ]
check "no joystick: said that none is connected" grep -q "no USB transmitter or joystick is connected" "$tmp/nostick/err"
launch nodisplay DISPLAY= --
check "no display: status 1" [ "$(field nodisplay status)" = 1 ]

# The real programs: a transmitter that ends after 300 frames (about 3 s)
# ends the flying simulator, and its COM link is gone.
printf '#!/bin/sh\nexec "%s" --count 300 "$@"\n' "$real_tx" >"$tmp/tx300" && chmod +x "$tmp/tx300"
mkdir -p "$tmp/real"
logs=("$tmp/real.out" "$tmp/real.err")
XDG_CONFIG_HOME="$tmp/real" XDG_DATA_HOME="$tmp/real/data" RCHELI_SIMULATOR="$real_sim" RCHELI_TX="$tmp/tx300" \
  timeout -k 5 "$wait_limit" "$with_display" "$run" --neutral </dev/null >"$tmp/real.out" 2>"$tmp/real.err"
status=$?
check "real: ended by the transmitter, status 0 (got $status)" [ $status = 0 ]
check "real: the prompt came and was answered" grep -q "Enter the Comport" "$tmp/real.out"
check "real: no hint to type the number the launcher types" bash -c "! grep -q 'at the simulator.s prompt' '$tmp/real.err'"
check "real: COM link removed" [ -z "$(ls -A "$tmp/real/rcheli/ports" 2>/dev/null)" ]

echo "$passed passed"
