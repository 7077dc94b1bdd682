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

shot() { import -window "$id" "$tmp/$1.png" 2>/dev/null; }
# Share of the picture in a colour (within a few per cent), 0..1. The
# colour is marked in magenta first, so that white elsewhere never counts.
share() {  # share IMAGE COLOUR [GEOMETRY]
  local crop=()
  [ $# -gt 2 ] && crop=(-crop "$3" +repage)
  convert "$tmp/$1.png" "${crop[@]}" -fuzz 4% -fill magenta -opaque "$2" -fuzz 0 \
    -fill black +opaque magenta -fill white -opaque magenta -format '%[fx:mean]' info:
}
# Share of the picture that is sky, 0..1: blue over red and green and
# bright (the sky's blue and its haze; not the grass, trees, HUD or white),
# on every fourth pixel each way.
sky_share() {  # sky_share IMAGE [GEOMETRY]
  local crop=()
  [ $# -gt 1 ] && crop=(-crop "$2" +repage)
  convert "$tmp/$1.png" "${crop[@]}" -sample 25% \
    -fx '(b > r + 0.08 && b >= g && b > 0.55) ? 1 : 0' -format '%[fx:mean]' info:
}
# The top edge left of the close-up inset (top right, 180 x 180 at 600
# high, 8 pixels in), where the status banner is.
banner=600x40+0+0
no_signal_yellow='rgb(255,204,51)'
# shows IMAGE COLOUR GEOMETRY: a new picture of the window has COLOUR there.
shows() { shot "$1" && more "$(share "$1" "$2" "$3")" 0.001; }
lacks() { shot "$1" && [ "$(share "$1" "$2" "$3")" = 0 ]; }
# The totals of the stats file, "seconds ticks redraws" about once a second.
stats_lines() { wc -l <"$tmp/stats" 2>/dev/null || echo 0; }
# stats_past LINES TICKS REDRAWS: a line after the first LINES with at least those totals.
stats_past() {
  local t r
  [ "$(stats_lines)" -gt "$1" ] || return 1
  read -r _ t r < <(tail -n1 "$tmp/stats")
  [ "$t" -ge "$2" ] && [ "$r" -ge "$3" ]
}
# height_over CSV FT: a complete row of the state log above FT.
height_over() { awk -F, -v h="$2" 'NR > 1 && NF >= 31 && -$14 > h { f = 1 } END { exit !f }' "$1"; }
# Only the text's white pixels of the height panel (bottom left), so that
# the scene behind the panel does not count.
text_of() {  # text_of IMAGE: the height line's white text as a black and white picture
  convert "$tmp/$1.png" -crop 200x70+0+530 +repage -fuzz 4% -fill white -opaque white \
    -fill black +opaque white "$tmp/$1.text.png"
}

# 1. No frames yet (a line that stays silent): the window waits for the
# transmitter and still closes.
ports=$XDG_CONFIG_HOME/rcheli/ports
mkdir -p "$ports"
python3 -c '
import os, sys, time
master, slave = os.openpty()
os.symlink(os.ttyname(slave), sys.argv[1])
os.close(slave)
time.sleep(float(sys.argv[2]))' "$ports/COM90" "$wait_limit" &
line_pid=$!
started "$line_pid" "the silent line"
wait_for "the silent line's link" test -e "$ports/COM90"
RCHELI_STATS=$tmp/stats start_sim rcheli-ff-waiting --free-flight --port 90
wait_for "the waiting banner over the scene" shows waiting white "$banner"
check "a window that waits for the first frame, its banner drawn" true
check "the close button closes it while it waits" closes
kill -TERM "$line_pid"
wait_exit "$line_pid" "the silent line to end"
line_pid=""
rm -f "$ports/COM90" "$tmp/stats"

# 2. On the ground on idle sticks, then a lift-off from a transmitter
# started when the picture on the ground is taken: it climbs to about 20 ft.
cat >"$tmp/lift" <<'SCRIPT'
0.0  549 500 450 514
0.5  549 500 562 514
3.5  549 500 546 514
3600 549 500 546 514
SCRIPT
start_tx "$tmp/idle"
RCHELI_STATS=$tmp/stats RCHELI_STATE_LOG=$tmp/ff.csv start_sim rcheli-ff --free-flight --port "$com"
check "800 x 600 by default" bash -c "xwininfo -id $id | grep -q 'Width: 800' && xwininfo -id $id | grep -q 'Height: 600'"
wait_for "ticks flown on the ground" rows_reach "$tmp/ff.csv" 5
shot ground  # the idle sticks hold it on the ground for as long as they play
swap_tx "$tmp/lift"
wait_for "a climb past 10 ft in the state log" height_over "$tmp/ff.csv" 10
shot climbed
echo "sky share on the ground $(sky_share ground), after the climb $(sky_share climbed)"
check "the camera turns up to follow the climb" more "$(sky_share climbed)" "$(sky_share ground)"
differing=$(compare -metric AE "$tmp/ground.png" "$tmp/climbed.png" null: 2>&1)
check "the picture changes as it climbs" more "${differing%% *}" 5000
check "the HUD is drawn" more "$(share climbed white 200x70+0+530)" 0.01
text_of ground
text_of climbed
hud_diff=$(compare -metric AE "$tmp/ground.text.png" "$tmp/climbed.text.png" null: 2>&1)
echo "HUD text pixels differing between the ground and the climb: $hud_diff"
check "the HUD's numbers change with the height" more "${hud_diff%% *}" 20
[ -n "${RCHELI_E2E_KEEP:-}" ] && cp "$tmp/climbed.png" "$RCHELI_E2E_KEEP"

# 3. The transmitter stops: NO SIGNAL, the model waits, the window stays
# awake but draws again only when something changes: a key. Totals are
# taken from stats lines written after the banner was seen, so that every
# tick counted came before it.
kill -STOP "$tx_pid"
wait_for "NO SIGNAL in the banner" shows stopped "$no_signal_yellow" "$banner"
check "NO SIGNAL is shown" true
wait_for "a stats line after NO SIGNAL" stats_past "$(stats_lines)" 0 0
read -r t1 ticks1 redraws1 < <(tail -n1 "$tmp/stats")
wait_for "two stats lines more with no signal" stats_past $(($(stats_lines) + 1)) 0 0
read -r t2 ticks2 redraws2 < <(tail -n1 "$tmp/stats")
echo "while stopped: $((ticks2 - ticks1)) ticks, $((redraws2 - redraws1)) redraws in $t1 .. $t2 s"
check "the window stays awake" more "$t2" "$t1"
check "the simulation pauses" test "$ticks2" = "$ticks1"
check "nothing is drawn again while nothing changes" test "$redraws2" = "$redraws1"
shot stopped
differs_from_stopped() {
  shot "$1" || return 1
  local d
  d=$(compare -metric AE "$tmp/stopped.png" "$tmp/$1.png" null: 2>&1)
  more "${d%% *}" 2000
}
xdotool key --window "$id" h
wait_for "the help drawn at once while stopped" differs_from_stopped stopped_help
wait_for "a stats line after the help" stats_past "$(stats_lines)" 0 0
read -r _ _ redraws3 < <(tail -n1 "$tmp/stats")
check "a key is drawn with few redraws" test $((redraws3 - redraws2)) -ge 1 -a $((redraws3 - redraws2)) -le 6
xdotool key --window "$id" h
kill -CONT "$tx_pid"
wait_for "NO SIGNAL to go" lacks resumed "$no_signal_yellow" "$banner"
wait_for "12 ticks and redraws more once frames come back" \
  stats_past "$(stats_lines)" $((ticks2 + 12)) $((redraws3 + 12))
check "it carries on when frames come back, and NO SIGNAL is gone" true

# 4. The close button with the transmitter stopped again.
kill -STOP "$tx_pid"
wait_for "NO SIGNAL in the banner again" shows stopped2 "$no_signal_yellow" "$banner"
check "the close button closes it with no signal" closes
stop_tx

# 5. No transmitter: the beginner preset on the window's keyboard. The HUD
# shows each aid (lit green while it flies), the keys switch them, the
# inset shows the helicopter, and a few taps of w lift it off.
lit='rgb(102,255,102)'    # an aid's state while it flies
aids_panel=200x110+0+415  # bottom left, above the height panel
lit_differs() { shot "$1" && [ "$(share "$1" "$lit" "$aids_panel")" != "$2" ]; }
lit_is() { shot "$1" && [ "$(share "$1" "$lit" "$aids_panel")" = "$2" ]; }
RCHELI_STATE_LOG=$tmp/kb.csv start_sim rcheli-ff-kb --free-flight --beginner --keyboard-sticks
check "a window with the sticks on the keyboard, no port asked" true
wait_for "ticks flown on the keyboard's sticks" rows_reach "$tmp/kb.csv" 5
xdotool windowfocus "$id" 2>/dev/null
shot kb_ground
lit_all=$(share kb_ground "$lit" "$aids_panel")
# One key at a time, each seen on the panel before the next.
lit_now=$lit_all
for key in l v g; do
  xdotool key "$key"
  wait_for "the aids panel to change after $key" lit_differs kb_rate "$lit_now"
  lit_now=$(share kb_rate "$lit" "$aids_panel")
done
lit_rate=$lit_now
xdotool key g
wait_for "the aids panel to change after g" lit_differs kb_off "$lit_rate"
lit_off=$(share kb_off "$lit" "$aids_panel")
echo "aids panel lit: preset $lit_all, level and altitude off $lit_rate, gyro off too $lit_off"
check "the HUD shows the aids that fly" more "$lit_all" "$lit_rate"
check "and the gyro's state" more "$lit_rate" "$lit_off"
xdotool key l v g  # the preset back: gyro off to heading again
wait_for "the aids panel as the preset's again" lit_is kb_back "$lit_all"
check "the keys switch them back" true
inset=180x180+612+8
check "the inset shows the helicopter" more 0.95 "$(sky_share kb_ground "$inset")"
# Eight taps of w, a tenth of a second each: 530, a slow climb.
for _ in 1 2 3 4 5 6 7 8; do xdotool keydown w; sleep 0.1; xdotool keyup w; sleep 0.1; done
wait_for "a climb past 2 ft on the keys" height_over "$tmp/kb.csv" 2
shot kb_up
text_of kb_ground
text_of kb_up
kb_diff=$(compare -metric AE "$tmp/kb_ground.text.png" "$tmp/kb_up.text.png" null: 2>&1)
check "w lifts it off: the height reads differently" more "${kb_diff%% *}" 20
check "the sky fills more of the picture as it climbs" more "$(sky_share kb_up)" "$(sky_share kb_ground)"
[ -n "${RCHELI_E2E_KEEP_KB:-}" ] && cp "$tmp/kb_up.png" "$RCHELI_E2E_KEEP_KB"
check "the close button closes it" closes

# 6. Started by its path, as a desktop does: titled "rcheli", of the desktop
# entry's class, and back where it was after full screen.
bash -c 'exec "$0" "$@"' "$sim" --free-flight --keyboard-sticks --no-record \
  >"$tmp/desk.out" 2>&1 </dev/null &
sim_pid=$!
started "$sim_pid" rcheli
log_file "$tmp/desk.out"
find_window rcheli
check "titled rcheli, not its path" test -n "$id"
entry_class=$(sed -n 's/^StartupWMClass=//p' "$(dirname "$0")/../../dist/rcheli.desktop")
check "of the desktop entry's class" \
  bash -c "xprop -id $id WM_CLASS | grep -qx 'WM_CLASS(STRING) = \"$entry_class\", \"$entry_class\"'"
place() { xwininfo -id "$id" | awk '/Absolute upper-left|Width|Height/ { printf "%s ", $NF }'; }
placed_other_than() { [ "$(place)" != "$1" ]; }
placed_at() { [ "$(place)" = "$1" ]; }
before=$(place)
xdotool key --window "$id" f
wait_for "full screen to fill the screen" placed_other_than "$before"
full=$(place)
xdotool key --window "$id" f
wait_for "the window back where it was after full screen ($before; full screen $full)" \
  placed_at "$before"
check "full screen fills the screen, and leaving it puts the window back" true
check "the close button closes it" closes
echo "$passed passed"
