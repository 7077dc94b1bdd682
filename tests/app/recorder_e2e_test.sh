#!/usr/bin/env bash
# The flight recorder end to end under a display: live flights in both modes
# (the transmitter playing a script with reset presses; in free flight also
# the pause key, the reset key while paused and while flying, slow motion,
# self-level switched on and off in flight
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

stop_tx() { kill -TERM "$tx_pid" 2>/dev/null; wait "$tx_pid" 2>/dev/null; tx_pid=""; }
start_sim() {  # start_sim NAME ARGS...: the window is titled NAME; sets sim_pid and id
  local name=$1
  shift
  bash -c 'exec -a "$0" "$@"' "$name" "$sim" "$@" >"$tmp/$name.out" 2>"$tmp/$name.err" &
  sim_pid=$!
  find_window "$name"
}
closes() {  # closes [STATUS]: the close button ends the simulator within 3 s with STATUS (0)
  "$wm_close" "$id" || return 1
  for _ in $(seq 60); do
    if ! kill -0 "$sim_pid" 2>/dev/null; then
      wait "$sim_pid"
      local rc=$?
      sim_pid=""
      [ "$rc" -eq "${1:-0}" ]
      return
    fi
    sleep 0.05
  done
  return 1
}
key() { "$x_key" "$id" "$@"; }
# Records of a recording by their flags: "ticks resets switch_resets paused no_signal standing_resets self_levelled".
flag_counts() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
size = struct.unpack_from("<I", data, 12)[0]
n = resets = switch = paused = nosig = standing = levelled = 0
for at in range(size, len(data) - 19, 20):
    switches, flags, aids = data[at + 12], data[at + 13], data[at + 14]
    n += 1
    levelled += 1 if aids & 0x81 == 0x81 else 0  # aids given, self-level on
    resets += flags & 1
    switch += switches & 1
    paused += (flags >> 1) & 1
    nosig += (flags >> 2) & 1
    standing += 1 if flags & 1 and flags & 6 else 0
print(n, resets, switch, paused, nosig, standing, levelled)
PY
}
# Rows and values of a CSV (header excluded), and the largest height, ft.
csv_figures() {
  awk -F, 'NR > 1 { rows++; values += NF - 1; if (-$14 > top) top = -$14 }
           END { printf "%d %d %.1f\n", rows, values, top }' "$1"
}
same_rows() {  # same_rows LIVE FLOWN: identical text, so identical bits
  # The state log has rcheli-fly's first columns; rcheli-fly adds what each tick flew.
  local columns
  cat "$1" >"$2.live" # LIVE may be a pipe, read once
  columns=$(head -n 1 "$2.live" | tr ',' '\n' | wc -l)
  cut -d, -f "1-$columns" "$2" >"$2.state"
  cmp -s "$2.live" "$2.state" || { diff "$2.live" "$2.state" | head -n 6; return 1; }
}

# 1. The exact mode: the stream paces the ticks, the reset switch pressed twice.
# The presses come late enough that the simulator, however slowly it starts
# (under the sanitizers, on a busy machine), has its port open by then: what
# the line carried before the port opened is not the flight's.
cat >"$tmp/exact" <<'SCRIPT'
0.0  550 500 450 500
2.5  700 300 600 650
3.0  700 300 600 650 1
3.2  400 650 500 450
4.0  400 650 500 450 1
4.2  600 500 700 500
60   600 500 700 500
SCRIPT
started=$(date +%s.%N)
start_tx "$tmp/exact"
RCHELI_STATE_LOG=$tmp/exact.csv start_sim rcheli-rec-exact --record "$tmp/exact.rcrec" --port "$com"
check "an exact-mode window" test -n "$id"
# Until both presses are past, and at least a second of flight.
sleep "$(awk -v t0="$started" -v now="$(date +%s.%N)" \
  'BEGIN { s = t0 + 5.5 - now; print (s > 1 ? s : 1) }')"
check "the exact window closes with the recording written" closes
stop_tx
"$fly" "$tmp/exact.rcrec" >"$tmp/exact.fly.csv" 2>"$tmp/exact.fly.err"
check "rcheli-fly flies the exact recording" test $? -eq 0
read -r ticks resets switch paused nosig standing _ < <(flag_counts "$tmp/exact.rcrec")
read -r rows values _ < <(csv_figures "$tmp/exact.csv")
echo "exact: $ticks ticks recorded, $resets resets; state log $rows rows, $values values"
check "the exact flight is recorded tick by tick" test "$ticks" -gt 20 -a "$ticks" = "$rows"
check "the reset presses are recorded" more "$resets" 2
check "exact mode: every value of every tick bit-equal" same_rows "$tmp/exact.csv" "$tmp/exact.fly.csv"

# 2. Free flight, recorded in the flights folder: lift-off, a reset press,
# another climb; keys and a stopped transmitter on the way.
cat >"$tmp/lift" <<'SCRIPT'
0.0  549 500 450 514
0.5  549 500 562 514
3.0  549 500 546 514
4.0  560 490 546 520 1
4.5  549 500 562 514
7.0  549 500 546 514
60   549 500 546 514
SCRIPT
start_tx "$tmp/lift"
RCHELI_STATE_LOG=$tmp/free.csv start_sim rcheli-rec-free --free-flight --port "$com"
check "a free-flight window" test -n "$id"
sleep 1.2
key p            # pause
sleep 0.6
key r            # the reset key while paused: starts again at once
sleep 0.4
key p            # fly on
sleep 1.0
key 2            # half speed
sleep 0.8
key r            # the reset key while flying
key 1
sleep 1.0
key l            # self-level on in flight: each tick records its aids
sleep 1.0
key l
sleep 0.5
kill -STOP "$tx_pid"
sleep 1.3        # NO SIGNAL after half a second
kill -CONT "$tx_pid"
sleep 1.5
key p
sleep 0.3
key p
sleep 0.7
check "the free-flight window closes" closes
stop_tx
flights=("$XDG_DATA_HOME"/rcheli/flights/flight-*.rcrec)
check "free flight is recorded in the flights folder" test "${#flights[@]}" -eq 1 -a -s "${flights[0]}"
check "it says where" grep -q "Recording this flight to ${flights[0]}" "$tmp/rcheli-rec-free.out"
rec=${flights[0]}
"$fly" "$rec" >"$tmp/free.fly.csv" 2>"$tmp/free.fly.err"
check "rcheli-fly flies the free-flight recording" test $? -eq 0
read -r ticks resets switch paused nosig standing levelled < <(flag_counts "$rec")
read -r rows values top < <(csv_figures "$tmp/free.csv")
echo "free flight: $ticks ticks recorded: $resets resets ($switch by the switch, $standing while" \
  "standing), $paused paused, $nosig without signal; state log $rows rows, $values values," \
  "highest $top ft"
check "the free flight is recorded tick by tick" test "$ticks" -gt 150 -a "$ticks" = "$rows"
check "switch and key resets are recorded" test "$switch" -ge 1 -a "$resets" -gt "$switch"
check "a reset while paused is recorded" test "$standing" -ge 1
check "paused ticks are recorded" more "$paused" 8
check "no-signal ticks are recorded" more "$nosig" 8
check "it flew" more "$top" 3
check "self-level switched on in flight is recorded" test "$levelled" -gt 5 -a "$levelled" -lt "$ticks"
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
) >"$tmp/full.out" 2>"$tmp/full.err" &
sim_pid=$!
find_window rcheli-rec-full
sleep 5
check "the full disk is reported with the file name" \
  grep -q "cannot write the recording $tmp/full.rcrec: File too large; recording stopped" "$tmp/full.err"
check "it is reported once" test "$(grep -c 'cannot write the recording' "$tmp/full.err")" -eq 1
check "the simulator keeps flying" kill -0 "$sim_pid"
check "the recording stopped at the limit" test "$(stat -c %s "$tmp/full.rcrec")" -le 1024
check "the close button still closes it, with status 1 for the lost recording" closes 1
stop_tx
wait "$cat_pid"
cat_pid=""
full_rows=$(($(wc -l <"$tmp/full.csv") - 1))
"$fly" "$tmp/full.rcrec" >"$tmp/full.fly.csv" 2>"$tmp/full.fly.err"
check "the cut recording flies up to the cut" test $? -eq 0
check "rcheli-fly says where it was cut" grep -q "cut short inside a record" "$tmp/full.fly.err"
kept=$(($(wc -l <"$tmp/full.fly.csv") - 1))
echo "full disk: $full_rows ticks flown, $kept recorded before the limit"
check "the flight went on well past the recording" more "$full_rows" $((kept + 40))
check "the ticks recorded match the live ones" \
  same_rows <(head -n $((kept + 1)) "$tmp/full.csv") "$tmp/full.fly.csv"

# 4. The replay in the window, paused at a tick on the ground and one in the
# air: the scene (the HUD's banner and its panels at the bottom cut away) is the pose's.
rows_at() { sed -n "$(($1 + 1))p" "$tmp/free.fly.csv"; }
airborne=$(awk -F, 'NR > 1 && -$31 > 4 { print $1; exit }' "$tmp/free.fly.csv")
check "the recorded flight climbs past 4 ft" test -n "$airborne"
for k in 5 "$airborne"; do
  RCHELI_REPLAY_START_AT=$k start_sim "rcheli-replay-$k" --replay "$tmp/lift.rcrec"
  check "a replay window at tick $k" test -n "$id"
  sleep 1.2
  import -window "$id" "$tmp/replay-$k.png" 2>/dev/null
  key h
  sleep 0.4
  import -window "$id" "$tmp/help-$k.png" 2>/dev/null
  check "the replay closes" closes
  pose=$(rows_at "$k" | awk -F, '{ printf "%s,%s,%s,%s,%s,%s", $15, $16, $17, $12, $13, $31 }')
  "$screenshot" --size 800x600 --free-view --pose="$pose" "$tmp/pose-$k.png"
  for f in replay pose; do
    convert "$tmp/$f-$k.png" -crop 800x390+0+60 +repage "$tmp/$f-$k.scene.png"
  done
  differing=$(compare -metric AE "$tmp/replay-$k.scene.png" "$tmp/pose-$k.scene.png" null: 2>&1)
  echo "tick $k: the replay and the pose differ in ${differing%% *} pixels"
  check "the replay draws tick $k's pose" test "${differing%% *}" = 0
  help=$(compare -metric AE "$tmp/replay-$k.png" "$tmp/help-$k.png" null: 2>&1)
  check "h shows the help overlay" more "${help%% *}" 2000
done
moved=$(compare -metric AE "$tmp/replay-5.scene.png" "$tmp/replay-$airborne.scene.png" null: 2>&1)
echo "the helicopter's climb changes ${moved%% *} pixels of the replay's scene"
check "the replay moves the helicopter as the flight did" more "${moved%% *}" 200

echo "$((checks - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
