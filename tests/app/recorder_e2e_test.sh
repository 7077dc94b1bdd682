#!/usr/bin/env bash
# The flight recorder end to end under a display: live flights in both modes
# (the transmitter playing a script with reset presses; in free flight also
# the pause key, the reset key while paused and while flying, slow motion,
# self-level switched on and off in flight, the wind's keys
# and a stopped transmitter) write their per-tick state (RCHELI_STATE_LOG)
# beside the recording; rcheli-fly on the recording must give the same rows,
# every value bit for bit. Then a file-size limit fills the "disk" while
# flying: reported, and the simulator flies on. Last, rcheli --replay shows
# the recorded lift-off: at a tick on the ground and one in the air the
# window draws the helicopter where rcheli-screenshot draws that tick's pose.
#   recorder_e2e_test.sh RCHELI RCHELI_TX RCHELI_FLY RCHELI_SCREENSHOT WM_CLOSE X_KEY
set -u
sim=$1 tx=$2 fly=$3 screenshot=$4 wm_close=$5 x_key=$6
source "$(dirname "$0")/../support/e2e_common.sh"

key() { "$x_key" "$id" "$@"; }
# Records of a recording by their flags: "ticks resets switch_resets paused
# no_signal standing_resets self_levelled presses key_resets ended changes"
# (presses: runs of reset ticks; switch and key resets: reset ticks with the
# switch on and without it; ended: 1 when the end mark closes the
# recording; changes: change records, made in flight, which are no ticks).
flag_counts() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
size = struct.unpack_from("<I", data, 12)[0] if len(data) >= 16 else len(data)
n = resets = switch = paused = nosig = standing = levelled = presses = keys = ended = changes = 0
was_reset = False
for at in range(size, len(data) - 19, 20):
    switches, flags, aids = data[at + 12], data[at + 13], data[at + 14]
    if flags & 0x10:
        changes += 1
        continue
    if flags & 8:
        ended = 1 if at + 20 == len(data) else 0
        break
    n += 1
    levelled += 1 if aids & 0x81 == 0x81 else 0  # aids given, self-level on
    resets += flags & 1
    switch += 1 if flags & 1 and switches & 1 else 0
    paused += (flags >> 1) & 1
    nosig += (flags >> 2) & 1
    standing += 1 if flags & 1 and flags & 6 else 0
    presses += 1 if flags & 1 and not was_reset else 0
    keys += 1 if flags & 1 and not switches & 1 else 0
    was_reset = bool(flags & 1)
print(n, resets, switch, paused, nosig, standing, levelled, presses, keys, ended, changes)
PY
}
# recorded FILE FIELD N: FIELD (a name of flag_counts) has reached N.
recorded() {
  local names=(ticks resets switch paused nosig standing levelled presses keys ended changes) values i
  read -r -a values < <(flag_counts "$1")
  for i in "${!names[@]}"; do
    [ "${names[$i]}" = "$2" ] && { [ "${values[$i]:-0}" -ge "$3" ]; return; }
  done
  return 1
}
count_of() { poll=0.2 wait_for "$3 recorded" recorded "$1" "$2" "$4"; }  # count_of FILE FIELD WHAT N
# Rows and values of a CSV (header excluded), and the largest height, ft.
csv_figures() {
  awk -F, 'NR > 1 { rows++; values += NF - 1; if (-$14 > top) top = -$14 }
           END { printf "%d %d %.1f\n", rows, values, top }' "$1"
}
height_over() { awk -F, -v h="$2" 'NR > 1 && NF >= 31 && -$14 > h { f = 1 } END { exit !f }' "$1"; }
more_rows() { local n; n=$(rows "$1"); wait_for "$2 more ticks" rows_reach "$1" $((n + $2)); }  # more_rows CSV N
same_rows() {  # same_rows LIVE FLOWN: identical text, so identical bits
  # The state log has rcheli-fly's first columns; rcheli-fly adds what each tick flew.
  local columns
  cat "$1" >"$2.live" # LIVE may be a pipe, read once
  columns=$(head -n 1 "$2.live" | tr ',' '\n' | wc -l)
  cut -d, -f "1-$columns" "$2" >"$2.state"
  cmp -s "$2.live" "$2.state" || { diff "$2.live" "$2.state" | head -n 6; return 1; }
}

# 1. The exact mode: the stream paces the ticks, the reset switch pressed
# twice. The simulator starts on idle sticks; the presses come from a
# transmitter started once it flies, so that none is lost however slowly
# it started (under the sanitizers, on a busy machine).
cat >"$tmp/exact" <<'SCRIPT'
0.0  550 500 450 500
0.3  700 300 600 650
0.8  700 300 600 650 1
1.0  400 650 500 450
1.8  400 650 500 450 1
2.0  600 500 700 500
3600 600 500 700 500
SCRIPT
start_tx "$tmp/idle"
RCHELI_STATE_LOG=$tmp/exact.csv start_sim rcheli-rec-exact --record "$tmp/exact.rcrec" --port "$com"
wait_for "ticks flown in the exact mode" rows_reach "$tmp/exact.csv" 5
swap_tx "$tmp/exact"
count_of "$tmp/exact.rcrec" presses "both reset presses" 2
more_rows "$tmp/exact.csv" 18  # and a second of flight after them
check "the exact window closes with the recording written" closes
stop_tx
"$fly" "$tmp/exact.rcrec" >"$tmp/exact.fly.csv" 2>"$tmp/exact.fly.err"
check "rcheli-fly flies the exact recording" test $? -eq 0
read -r ticks resets switch paused nosig standing _ _ _ ended _ < <(flag_counts "$tmp/exact.rcrec")
read -r rows values _ < <(csv_figures "$tmp/exact.csv")
echo "exact: $ticks ticks recorded, $resets resets; state log $rows rows, $values values"
check "the exact flight is recorded tick by tick" test "$ticks" -gt 20 -a "$ticks" = "$rows"
check "the reset presses are recorded" more "$resets" 2
check "the closed window's recording ends with its end mark" test "$ended" = 1
check "exact mode: every value of every tick bit-equal" same_rows "$tmp/exact.csv" "$tmp/exact.fly.csv"

# 2. Free flight, recorded in the flights folder: lift-off, a reset press,
# another climb; then keys and a stopped transmitter, each awaited in the
# recording before the next.
cat >"$tmp/lift" <<'SCRIPT'
0.0  549 500 450 514
0.5  549 500 562 514
3.0  549 500 546 514
4.0  560 490 546 520 1
4.5  549 500 562 514
7.0  549 500 546 514
3600 549 500 546 514
SCRIPT
start_tx "$tmp/idle"
RCHELI_STATE_LOG=$tmp/free.csv start_sim rcheli-rec-free --free-flight --port "$com"
wait_for "ticks flown in free flight" rows_reach "$tmp/free.csv" 5
flights=("$XDG_DATA_HOME"/rcheli/flights/flight-*.rcrec)
check "free flight is recorded in the flights folder" test "${#flights[@]}" -eq 1 -a -s "${flights[0]}"
rec=${flights[0]}
swap_tx "$tmp/lift"
# The script's first climb and its reset switch first, then the keys.
wait_for "a climb past 3 ft" height_over "$tmp/free.csv" 3
count_of "$rec" switch "a reset by the transmitter's switch" 1
key p  # pause
count_of "$rec" paused "paused ticks" 9
key r  # the reset key while paused: starts again at once
count_of "$rec" standing "a reset while paused" 1
key p  # fly on
key 2  # half speed
more_rows "$tmp/free.csv" 10
key r  # the reset key while flying
key 1
count_of "$rec" keys "a reset by the key in flight" 2
key l  # self-level on in flight: each tick records its aids
count_of "$rec" levelled "self-levelled ticks" 6
key l
more_rows "$tmp/free.csv" 10
key Prior Prior bracketright t  # wind 2 mph from 15 deg right, light gusts
count_of "$rec" changes "the wind changed in flight" 3
more_rows "$tmp/free.csv" 10
kill -STOP "$tx_pid"  # NO SIGNAL after half a second
count_of "$rec" nosig "ticks without signal" 9
kill -CONT "$tx_pid"
read -r _ _ _ was_paused _ < <(flag_counts "$rec")
key p
count_of "$rec" paused "another pause" $((was_paused + 1))
key p
wait_for "151 ticks in the state log" rows_reach "$tmp/free.csv" 151
check "the free-flight window closes" closes
stop_tx
check "it says where" grep -q "Recording this flight to $rec" "$tmp/rcheli-rec-free.out"
"$fly" "$rec" >"$tmp/free.fly.csv" 2>"$tmp/free.fly.err"
check "rcheli-fly flies the free-flight recording" test $? -eq 0
read -r ticks resets switch paused nosig standing levelled _ _ ended changes < <(flag_counts "$rec")
read -r rows values top < <(csv_figures "$tmp/free.csv")
echo "free flight: $ticks ticks recorded: $resets resets ($switch by the switch, $standing while" \
  "standing), $paused paused, $nosig without signal; state log $rows rows, $values values," \
  "highest $top ft"
check "the free flight is recorded tick by tick" test "$ticks" -gt 150 -a "$ticks" = "$rows"
check "and ends with its end mark" test "$ended" = 1
check "the end says where it was saved and how to watch it" \
  grep -q "This flight is saved in $rec ($ticks ticks); watch it again with: rcheli --replay $rec" \
  "$tmp/rcheli-rec-free.out"
check "switch and key resets are recorded" test "$switch" -ge 1 -a "$resets" -gt "$switch"
check "a reset while paused is recorded" test "$standing" -ge 1
check "paused ticks are recorded" more "$paused" 8
check "no-signal ticks are recorded" more "$nosig" 8
check "it flew" more "$top" 3
check "self-level switched on in flight is recorded" test "$levelled" -gt 5 -a "$levelled" -lt "$ticks"
check "the wind's keys are recorded as they change it" test "$changes" -ge 3
check "free flight: every value of every tick bit-equal" same_rows "$tmp/free.csv" "$tmp/free.fly.csv"
cp "$rec" "$tmp/lift.rcrec"

# 3. A full disk while flying: a file-size limit of 1 KiB stops the
# recording after a few seconds; the state log goes to a pipe, outside it.
mkfifo "$tmp/full.fifo"
cat "$tmp/full.fifo" >"$tmp/full.csv" &
cat_pid=$!
start_tx "$tmp/lift"
(
  ulimit -f 1
  RCHELI_STATE_LOG=$tmp/full.fifo exec -a rcheli-rec-full "$sim" --free-flight --record "$tmp/full.rcrec" --port "$com"
) >"$tmp/full.out" 2>"$tmp/full.err" </dev/null &
sim_pid=$!
started "$sim_pid" rcheli-rec-full
log_file "$tmp/full.out" "$tmp/full.err"
find_window rcheli-rec-full
wait_for "the full disk reported" \
  grep -q "cannot write the recording $tmp/full.rcrec: File too large; recording stopped" "$tmp/full.err"
# 1 KiB holds under 52 records: 100 ticks are well past it.
wait_for "100 ticks in the state log" rows_reach "$tmp/full.csv" 100
check "the full disk is reported once, with the file name" test "$(grep -c 'cannot write the recording' "$tmp/full.err")" -eq 1
check "the simulator keeps flying" kill -0 "$sim_pid"
check "the recording stopped at the limit" test "$(stat -c %s "$tmp/full.rcrec")" -le 1024
check "the close button still closes it, with status 1 for the lost recording" closes 1
stop_tx
wait_exit "$cat_pid" "the end of the state log"
cat_pid=""
full_rows=$(rows "$tmp/full.csv")
"$fly" "$tmp/full.rcrec" >"$tmp/full.fly.csv" 2>"$tmp/full.fly.err"
check "the cut recording flies up to the cut" test $? -eq 0
check "rcheli-fly says where it was cut" grep -q "cut short inside a record" "$tmp/full.fly.err"
kept=$(rows "$tmp/full.fly.csv")
echo "full disk: $full_rows ticks flown, $kept recorded before the limit"
check "the flight went on well past the recording" more "$full_rows" $((kept + 40))
check "the ticks recorded match the live ones" \
  same_rows <(head -n $((kept + 1)) "$tmp/full.csv") "$tmp/full.fly.csv"

# 4. The replay in the window, paused at a tick on the ground and one in the
# air: the scene (the HUD's banner and its panels at the bottom cut away) is the pose's.
rows_at() { sed -n "$(($1 + 1))p" "$tmp/free.fly.csv"; }
scene_of() { convert "$tmp/$1.png" -crop 800x390+0+60 +repage "$tmp/$1.scene.png"; }
pixels_apart() { local d; d=$(compare -metric AE "$tmp/$1.png" "$tmp/$2.png" null: 2>&1); echo "${d%% *}"; }
draws_pose() {  # draws_pose K: the window's scene is the pose's
  import -window "$id" "$tmp/replay-$1.png" 2>/dev/null && scene_of "replay-$1" &&
    [ "$(pixels_apart "replay-$1.scene" "pose-$1.scene")" = 0 ]
}
shows_help() { import -window "$id" "$tmp/help-$1.png" 2>/dev/null && more "$(pixels_apart "replay-$1" "help-$1")" 2000; }
airborne=$(awk -F, 'NR > 1 && -$31 > 4 { print $1; exit }' "$tmp/free.fly.csv")
check "the recorded flight climbs past 4 ft" test -n "$airborne"
for k in 5 "$airborne"; do
  pose=$(rows_at "$k" | awk -F, '{ printf "%s,%s,%s,%s,%s,%s", $15, $16, $17, $12, $13, $31 }')
  "$screenshot" --size 800x600 --free-view --pose="$pose" "$tmp/pose-$k.png"
  scene_of "pose-$k"
  RCHELI_REPLAY_START_AT=$k start_sim "rcheli-replay-$k" --replay "$tmp/lift.rcrec"
  wait_for "the replay to draw tick $k's pose" draws_pose "$k"
  check "the replay draws tick $k's pose" true
  key h
  wait_for "the help overlay after h" shows_help "$k"
  check "h shows the help overlay" true
  check "the replay closes" closes
done
moved=$(pixels_apart "replay-5.scene" "replay-$airborne.scene")
echo "the helicopter's climb changes $moved pixels of the replay's scene"
check "the replay moves the helicopter as the flight did" more "$moved" 200
echo "$passed passed"
