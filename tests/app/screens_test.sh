#!/usr/bin/env bash
# The window opens centred on the primary screen wherever that screen lies on the desktop: the
# bench's one 1920 x 1080 screen is split into two monitors (RandR), and the primary one is not
# always at the desktop's origin.  Usage: screens_test.sh PROGRAM   (in a headless bench of its own)
set -uo pipefail
program=$1
source "$(dirname "$0")/program_window.sh"
folder=$(mktemp -d /tmp/tazmel-screens.XXXXXX)
trap 'rm -rf "$folder"' EXIT
cp "$program" "$folder/tazmel-mp3"
passed=0 failures=0

# name | the monitors, primary first: width x height + x + y
layouts=(
  "primary on the right|1120x1080+800+0 800x1080+0+0"
  "primary below|1920x680+0+400 1920x400+0+0"
  "primary on the left|1000x1080+0+0 920x1080+1000+0"
)
for layout in "${layouts[@]}"; do
  name=${layout%%|*}
  read -r -a monitors <<<"${layout#*|}"
  for m in $(xrandr --listmonitors | awk 'NR > 1 {print $2}' | tr -d '*+'); do xrandr --delmonitor "$m" >/dev/null 2>&1; done
  primary="*"
  for i in "${!monitors[@]}"; do
    IFS='x+' read -r w h x y <<<"${monitors[i]}"
    xrandr --setmonitor "${primary}m$i" "$w/300x$h/300+$x+$y" none
    primary=""
  done
  IFS='x+' read -r w h x y <<<"${monitors[0]}"
  want="452 335 $((x + (w - 452) / 2)) $((y + (h - 335) / 2))"
  "$folder/tazmel-mp3" &
  pid=$!
  got="no window"
  if win=$(window_of "$pid"); then
    for _ in $(seq 300); do
      read -r fx fy fw fh <<<"$(frame "$win")"
      got="$fw $fh $fx $fy"
      [ "$got" = "$want" ] && break
      sleep 0.1
    done
  fi
  if [ "$got" = "$want" ]; then
    echo "ok: $name: outer rectangle $got"; passed=$((passed + 1))
  else
    echo "FAIL: $name: outer rectangle $got, expected $want"; failures=$((failures + 1))
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
