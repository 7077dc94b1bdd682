#!/usr/bin/env bash
# rcheli-screenshot's pose and view options: a zero pose is the rest
# picture, a pose moves the helicopter, the free-flight view differs from the
# plain one at the same pose and is drawn 800 x 600 unless sized, the
# pilot's spot and eye height move the eye (their defaults are the pilot's),
# a wind draws the windsock (the same wind in any unit the same picture), a
# lesson its target from the lesson's stand, and bad values are command
# line errors (2).
#   screenshot_options_test.sh RCHELI_SCREENSHOT WORK_DIR   (under a display)
set -u
program=$1
dir=$2
source "$(dirname "$0")/../support/waits.sh"
mkdir -p "$dir"
shot() { timeout -k 5 "$wait_limit" "$program" "$@"; }  # each picture for at most the deadline
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pixels() { convert "$1" rgb:- | md5sum; }

shot "$dir/rest.png" || fail "rest picture"
shot --pose 0,0,0,0,0,0 "$dir/zero.png" || fail "zero pose"
shot --pose=0.3,-0.1,1.2,3,-2,-10 "$dir/pose.png" || fail "pose"
shot --pose=0.3,-0.1,1.2,3,-2,-10 --free-view "$dir/free.png" || fail "free view"
shot --pose=0.3,-0.1,1.2,3,-2,-10 --size 320x200 --zoom 2 --inset --nose-marker \
  "$dir/sized.png" || fail "sized free view"
[ "$(pixels "$dir/zero.png")" = "$(pixels "$dir/rest.png")" ] || fail "zero pose is not the rest"
[ "$(pixels "$dir/pose.png")" != "$(pixels "$dir/rest.png")" ] || fail "pose drew the rest"
[ "$(pixels "$dir/free.png")" != "$(pixels "$dir/pose.png")" ] || fail "free view drew the plain"
[ "$(identify -format %wx%h "$dir/sized.png")" = 320x200 ] || fail "--size 320x200"
[ "$(identify -format %wx%h "$dir/free.png")" = 800x600 ] || fail "free view not 800x600"
shot --pose=0,0,0,0,0,-8 --zoom 1 "$dir/plain_free.png" || fail "free view at zoom 1"
shot --pose=0,0,0,0,0,-8 --pilot-spot=-25,0 --eye-height 5.5 "$dir/default_spot.png" ||
  fail "the default spot"
shot --pose=0,0,0,0,0,-8 --pilot-spot=-25,20 "$dir/moved_spot.png" || fail "a moved spot"
shot --pose=0,0,0,0,0,-8 --eye-height 12 "$dir/high_eye.png" || fail "a higher eye"
[ "$(pixels "$dir/default_spot.png")" = "$(pixels "$dir/plain_free.png")" ] ||
  fail "--pilot-spot=-25,0 --eye-height 5.5 is not the default"
[ "$(pixels "$dir/moved_spot.png")" != "$(pixels "$dir/plain_free.png")" ] ||
  fail "--pilot-spot did not move the eye"
[ "$(pixels "$dir/high_eye.png")" != "$(pixels "$dir/plain_free.png")" ] ||
  fail "--eye-height did not move the eye"

shot --pose=0,0,0,0,0,-8 --wind 15mph,270 "$dir/wind.png" || fail "--wind"
shot --pose=0,0,0,0,0,-8 --wind 22ft/s,270 "$dir/wind_ft.png" || fail "--wind in ft/s"
shot --pose=0,0,0,0,0,-8 --wind 15mph,90 "$dir/wind_right.png" || fail "--wind from the right"
[ "$(identify -format %wx%h "$dir/wind.png")" = 800x600 ] || fail "--wind is not the free view"
[ "$(pixels "$dir/wind.png")" != "$(pixels "$dir/plain_free.png")" ] || fail "--wind drew no sock"
[ "$(pixels "$dir/wind.png")" = "$(pixels "$dir/wind_ft.png")" ] ||
  fail "15 mph and 22 ft/s drew different socks"
[ "$(pixels "$dir/wind.png")" != "$(pixels "$dir/wind_right.png")" ] ||
  fail "--wind's direction did not turn the sock"
# Lesson 6's box with the helicopter in it, nose on the heading (inside) or
# turned 57 degrees off it (outside): the same eye, so the same box.
shot --pose=0,0,0,0,0,-5 --lesson 6 "$dir/lesson_in.png" || fail "--lesson inside"
shot --pose=0,0,1,0,0,-5 --lesson 6 "$dir/lesson_out.png" || fail "--lesson outside"
shot --pose=0,0,0,0,0,-8 --lesson 6 "$dir/lesson_high.png" || fail "--lesson above the box"
shot --pose=0,0,0,0,0,-12 --lesson 7 "$dir/side_on.png" || fail "--lesson side-on"
shot --pose=0,0,0,0,0,-12 --lesson 7 --pilot-spot=-25,0 "$dir/side_on_moved.png" ||
  fail "--lesson with --pilot-spot"
[ "$(identify -format %wx%h "$dir/lesson_in.png")" = 800x600 ] || fail "--lesson is not the free view"
[ "$(pixels "$dir/lesson_high.png")" != "$(pixels "$dir/plain_free.png")" ] ||
  fail "--lesson drew no target"
[ "$(pixels "$dir/side_on.png")" != "$(pixels "$dir/side_on_moved.png")" ] ||
  fail "--pilot-spot did not win over the lesson's stand"
# Green inside, amber outside: a patch of the box's left face, redder outside.
redness() { convert "$1" -crop 30x30+305+300 -format '%[fx:mean.r-mean.g]' info:; }
in_red=$(redness "$dir/lesson_in.png")
out_red=$(redness "$dir/lesson_out.png")
awk -v i="$in_red" -v o="$out_red" 'BEGIN { exit !(o > i + 0.02) }' ||
  fail "the target is not redder outside ($out_red) than inside ($in_red)"
echo "the box's face: red less green $in_red inside, $out_red outside"

for bad in "--pose 1,2,3,4,5" "--pose 1,2,3,4,5,6,7" "--pose=nan,0,0,0,0,0" "--pose=0,0,0,inf,0,0" \
  "--size 0x100" "--size 100" "--size 100x100x" "--size 5000x100" "--zoom 0.1" "--zoom 17" \
  "--zoom 2x" "--zoom autox" "--frames 1" "--pilot-spot 1" "--pilot-spot=1,2,3" \
  "--pilot-spot=nan,0" "--pilot-spot=6000,0" "--pilot-spot=0,-inf" "--eye-height 0" \
  "--eye-height -1" "--eye-height x" "--eye-height 2000" "--wind x" "--wind 200mph" \
  "--wind 5,400" "--wind -3" "--lesson 0" "--lesson 10" "--lesson x" "--lesson 1.5"; do
  # shellcheck disable=SC2086
  shot $bad "$dir/bad.png" >/dev/null 2>&1
  status=$?
  [ $status -eq 2 ] || fail "$bad: status $status, expected 2"
done
[ ! -e "$dir/bad.png" ] || fail "a bad command line wrote a picture"
echo "$failures failed"
[ $failures -eq 0 ]
