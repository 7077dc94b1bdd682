#!/usr/bin/env bash
# The layers only look down: each folder includes from its own layer and the
# ones below it, never from above. Run from anywhere; exits 1 with every
# include that breaks the rule.
#   model < link < sim < record, cli < render < app, tools, bench, fuzz
set -u
cd "$(dirname "$0")/.." || exit 1

# Folder: the include prefixes it may use (relative includes inside one
# folder, as tools/tx/joystick has, stay in that folder).
allowed() {
  case $1 in
    model) echo "model/" ;;
    link) echo "link/" ;;
    sim) echo "model/ link/ sim/" ;;
    record) echo "model/ link/ sim/ record/" ;;
    cli) echo "model/ link/ sim/ cli/" ;;
    # The renderer draws what it is handed: the pose, the pilot's spot and
    # the system's angle conversions, the windsock's and the target's plain
    # records; nothing of the flight or the program.
    render) echo "render/ sim/pose.h sim/pilot_spot.h sim/field_marks.h model/angles.h" ;;
    app) echo "model/ link/ sim/ record/ cli/ render/ app/ rcheli/version.h" ;;
    tools) echo "model/ link/ sim/ record/ cli/ render/ tools/ rcheli/version.h" ;;
    # The benchmarks time the renderer too (bench/free_view_cost.cpp).
    bench) echo "model/ link/ sim/ record/ cli/ render/ tools/ bench/ fuzz/" ;;
    fuzz) echo "model/ link/ sim/ record/ cli/ tools/ bench/ fuzz/" ;;
  esac
}

status=0
for layer in model link sim record cli render app tools bench fuzz; do
  [ -d "$layer" ] || continue
  prefixes=$(allowed "$layer")
  while IFS=: read -r file line text; do
    target=$(sed -n 's/^#include "\([^"]*\)".*/\1/p' <<<"$text")
    [ -n "$target" ] || continue
    case $target in */*) ;; *) continue ;; esac  # beside the file itself
    ok=0
    for p in $prefixes; do
      case $target in "$p"*) ok=1 ;; esac
    done
    if [ $ok -eq 0 ]; then
      echo "$file:$line: $layer/ includes \"$target\", which is not below it"
      status=1
    fi
  done < <(grep -rn '^#include "' "$layer" --include='*.h' --include='*.cpp')
done
[ $status -eq 0 ] && echo "every include points down"
exit $status
