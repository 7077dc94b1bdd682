#!/usr/bin/env bash
# End to end in free flight: the virtual transmitter plays a lift-off; the
# window must follow the climb with the HUD on it, show NO SIGNAL while the
# transmitter is stopped and stay awake (drawing only when a key changes the
# picture), carry on when it comes back, and
# close from its close button whether frames come or not; started as a
# desktop starts it, it is titled and classed for the desktop entry.
#   free_flight_e2e_test.sh RCHELI RCHELI_TX WM_CLOSE   (needs an X display of 800 x 600 or more)
set -u
sim=$1 tx=$2 wm_close=$3
source "$(dirname "$0")/../support/e2e_common.sh"

start_sim() {  # start_sim NAME: the window is titled NAME; sets sim_pid and id
  RCHELI_STATS="$tmp/stats.$1" bash -c 'exec -a "$0" "$1" --free-flight --port "$2"' "$1" "$sim" "$com" \
    >"$tmp/sim.out" 2>"$tmp/sim.err" &
  sim_pid=$!
  find_window "$1"
}
shot() { import -window "$id" "$tmp/$1.png" 2>/dev/null; }
# Share of the picture in a colour (within a few per cent), 0..1. The
# colour is marked in magenta first, so that white elsewhere never counts.
share() {  # share IMAGE COLOUR [GEOMETRY]
  local crop=()
  [ $# -gt 2 ] && crop=(-crop "$3" +repage)
  convert "$tmp/$1.png" "${crop[@]}" -fuzz 4% -fill magenta -opaque "$2" -fuzz 0 \
    -fill black +opaque magenta -fill white -opaque magenta -format '%[fx:mean]' info:
}
# The top edge left of the close-up inset (top right, 180 x 180 at 600
# high, 8 pixels in), where the status banner is.
banner=600x40+0+0
# Redraws and ticks over the last second of the stats file.
counts() { tail -n1 "$tmp/stats.$1"; }
closes() {  # closes: the close button ends the simulator within 3 s, status 0
  "$wm_close" "$id" || return 1
  for _ in $(seq 60); do
    kill -0 "$sim_pid" 2>/dev/null || { wait "$sim_pid"; local rc=$?; sim_pid=""; return $rc; }
    sleep 0.05
  done
  return 1
}
sky='rgb(125,158,191)'
no_signal_yellow='rgb(255,204,51)'

# 1. No frames yet (a line that stays silent): the window waits for the
# transmitter and still closes.
mkdir -p "$XDG_CONFIG_HOME/rcheli/ports"
python3 -c '
import os, sys, time
master, slave = os.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
os.close(slave)
time.sleep(60)' "$XDG_CONFIG_HOME/rcheli/ports/COM90" &
tx_pid=$!
for _ in $(seq 100); do [ -e "$XDG_CONFIG_HOME/rcheli/ports/COM90" ] && break; sleep 0.05; done
com=90
start_sim rcheli-ff-waiting
check "a window while no frame has come" test -n "$id"
# The first frames can take a while under the sanitizers: up to 4 s.
for _ in $(seq 8); do
  sleep 0.5
  shot waiting
  more "$(share waiting white "$banner")" 0.002 && break
done
check "the waiting banner is drawn over the scene" more "$(share waiting white "$banner")" 0.002
check "the close button closes it while it waits" closes
kill -TERM "$tx_pid"; wait "$tx_pid" 2>/dev/null; tx_pid=""
rm -f "$XDG_CONFIG_HOME/rcheli/ports/COM90"

# 2. A lift-off: idle, climb, hold about 20 ft.
cat >"$tmp/lift" <<'SCRIPT'
0.0  549 500 450 514
2.0  549 500 562 514
5.0  549 500 546 514
60   549 500 546 514
SCRIPT
start_tx "$tmp/lift"
start_sim rcheli-ff
check "a free-flight window" test -n "$id"
check "800 x 600 by default" bash -c "xwininfo -id $id | grep -q 'Width: 800' && xwininfo -id $id | grep -q 'Height: 600'"
sleep 1.5
shot ground
sleep 4.5
shot climbed
echo "sky share on the ground $(share ground "$sky"), after the climb $(share climbed "$sky")"
check "the camera turns up to follow the climb" more "$(share climbed "$sky")" "$(share ground "$sky")"
differing=$(compare -metric AE "$tmp/ground.png" "$tmp/climbed.png" null: 2>&1)
check "the picture changes as it climbs" more "${differing%% *}" 5000
# The HUD's height panel, bottom left: white text, and it reads differently up there.
check "the HUD is drawn" more "$(share climbed white 200x70+0+530)" 0.01
# Only the text's white pixels, so that the scene behind the panel does not count.
text_of() {  # text_of IMAGE: the height line's white text as a black and white picture
  convert "$tmp/$1.png" -crop 200x70+0+530 +repage -fuzz 4% -fill white -opaque white \
    -fill black +opaque white "$tmp/$1.text.png"
}
text_of ground
text_of climbed
hud_diff=$(compare -metric AE "$tmp/ground.text.png" "$tmp/climbed.text.png" null: 2>&1)
echo "HUD text pixels differing between the ground and the climb: $hud_diff"
check "the HUD's numbers change with the height" more "${hud_diff%% *}" 20

# 3. The transmitter stops: NO SIGNAL, the model waits, the window stays
# awake but draws again only when something changes: a key.
kill -STOP "$tx_pid"
sleep 2  # past the half second, and a stats line written since
read -r t1 ticks1 redraws1 < <(counts rcheli-ff)
sleep 1.2
read -r t2 ticks2 redraws2 < <(counts rcheli-ff)
shot stopped
echo "while stopped: $((ticks2 - ticks1)) ticks, $((redraws2 - redraws1)) redraws in $t1 .. $t2 s"
check "NO SIGNAL is shown" more "$(share stopped "$no_signal_yellow" "$banner")" 0.001
check "the window stays awake" more "$t2" "$t1"
check "the simulation pauses" test "$ticks2" = "$ticks1"
check "nothing is drawn again while nothing changes" test "$redraws2" = "$redraws1"
xdotool key --window "$id" h
sleep 1.2
read -r _ _ redraws3 < <(counts rcheli-ff)
shot stopped_help
help_diff=$(compare -metric AE "$tmp/stopped.png" "$tmp/stopped_help.png" null: 2>&1)
check "a key is drawn at once while stopped" more "${help_diff%% *}" 2000
check "with few redraws" test $((redraws3 - redraws2)) -ge 1 -a $((redraws3 - redraws2)) -le 6
xdotool key --window "$id" h
kill -CONT "$tx_pid"
sleep 1.2
read -r _ ticks3 redraws3 < <(counts rcheli-ff)
sleep 1.1
read -r _ ticks4 redraws4 < <(counts rcheli-ff)
shot resumed
echo "resumed: $((ticks4 - ticks3)) ticks, $((redraws4 - redraws3)) redraws in about a second"
check "it carries on when frames come back" more "$((ticks4 - ticks3))" 12
check "60 redraws a second or more while flying" more "$((redraws4 - redraws3))" 55
check "NO SIGNAL is gone" test "$(share resumed "$no_signal_yellow" "$banner")" = 0
[ -n "${RCHELI_E2E_KEEP:-}" ] && cp "$tmp/climbed.png" "$RCHELI_E2E_KEEP"

# 4. The close button with the transmitter stopped again.
kill -STOP "$tx_pid"
sleep 0.8
check "the close button closes it with no signal" closes

kill -CONT "$tx_pid"; kill -TERM "$tx_pid"; wait "$tx_pid" 2>/dev/null; tx_pid=""

# 5. No transmitter: the beginner preset on the window's keyboard. The HUD
# shows each aid (lit green while it flies), the keys switch them, the
# inset shows the helicopter, and a few taps of w lift it off.
start_kb() {  # start_kb NAME OPTIONS...
  local name=$1
  shift
  bash -c 'exec -a "$0" "$@"' "$name" "$sim" --free-flight "$@" >"$tmp/kb.out" 2>"$tmp/kb.err" &
  sim_pid=$!
  find_window "$name"
  sleep 1
  xdotool windowfocus "$id" 2>/dev/null
}
lit='rgb(102,255,102)'  # an aid's state while it flies
aids_panel=200x110+0+415  # bottom left, above the height panel
start_kb rcheli-ff-kb --beginner --keyboard-sticks
check "a window with the sticks on the keyboard, no port asked" test -n "$id"
shot kb_ground
xdotool key l v g
sleep 0.5
shot kb_rate
xdotool key g
sleep 0.5
shot kb_off
lit_all=$(share kb_ground "$lit" "$aids_panel")
lit_rate=$(share kb_rate "$lit" "$aids_panel")
lit_off=$(share kb_off "$lit" "$aids_panel")
echo "aids panel lit: preset $lit_all, level and altitude off $lit_rate, gyro off too $lit_off"
check "the HUD shows the aids that fly" more "$lit_all" "$lit_rate"
check "and the gyro's state" more "$lit_rate" "$lit_off"
xdotool key l v g  # the preset back: gyro off to heading again
sleep 0.3
shot kb_back
check "the keys switch them back" test "$(share kb_back "$lit" "$aids_panel")" = "$lit_all"
inset=180x180+612+8
check "the inset shows the helicopter" more 0.95 "$(share kb_ground "$sky" "$inset")"
for _ in 1 2 3 4 5 6 7 8; do xdotool keydown w; sleep 0.1; xdotool keyup w; sleep 0.1; done
sleep 6  # at half speed: 3 s of model time at about 1.2 ft/s
shot kb_up
text_of kb_ground
text_of kb_up
kb_diff=$(compare -metric AE "$tmp/kb_ground.text.png" "$tmp/kb_up.text.png" null: 2>&1)
check "w lifts it off: the height reads differently" more "${kb_diff%% *}" 20
check "the sky fills more of the picture as it climbs" more "$(share kb_up "$sky")" "$(share kb_ground "$sky")"
[ -n "${RCHELI_E2E_KEEP_KB:-}" ] && cp "$tmp/kb_up.png" "$RCHELI_E2E_KEEP_KB"
check "the close button closes it" closes

# 6. Started by its path, as a desktop does: titled "rcheli", of the desktop
# entry's class, and back where it was after full screen.
"$sim" --free-flight --keyboard-sticks --no-record >"$tmp/desk.out" 2>&1 &
sim_pid=$!
find_window rcheli
check "titled rcheli, not its path" test -n "$id"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../dist/rcheli.desktop")
check "of the desktop entry's class" \
  bash -c "xprop -id $id WM_CLASS | grep -qx 'WM_CLASS(STRING) = \"$entry_class\", \"$entry_class\"'"
place() { xwininfo -id "$id" | awk '/Absolute upper-left|Width|Height/ { printf "%s ", $NF }'; }
before=$(place)
xdotool key --window "$id" f
sleep 1
full=$(place)
xdotool key --window "$id" f
sleep 1
echo "windowed at $before, full screen $full, back at $(place)"
check "full screen fills the screen" test "$full" != "$before"
check "and leaving it puts the window back" test "$(place)" = "$before"
check "the close button closes it" closes

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
