#!/usr/bin/env bash
# The built program under the bench's X server and window manager, ended each way a person
# ends it (Esc, the exit button, the title bar's close box, Alt+F4): exit code 0 each time,
# and the window opened centred with its outer size of 452 x 335; with no display at all, the
# fatal-error path.
set -uo pipefail
program=$1
source "$(dirname "$0")/program_window.sh"
failures=0

start() {
  "$program" &
  pid=$!
  win=$(window_of "$pid")
  [ -n "$win" ] || { echo "FAIL: no window"; kill "$pid"; return 1; }
  activate "$win" || { echo "FAIL: the window never became active"; kill "$pid"; return 1; }
  # The window is fitted to its outer size and centred once the window manager has framed it.
  for _ in $(seq 300); do
    read -r fx fy fw fh <<<"$(frame "$win")"
    [ "$fw $fh $fx $fy" = "452 335 $(((sw - 452) / 2)) $(((sh - 335) / 2))" ] && break
    sleep 0.1
  done
}

finish() {  # finish NAME: the program must end by itself with exit code 0
  local name=$1 code
  if ! ended_within "$pid" 60; then
    echo "FAIL: $name: still running"; kill -9 "$pid"; failures=$((failures + 1)); return
  fi
  wait "$pid"; code=$?
  if [ "$code" = 0 ]; then echo "ok: $name: exit code 0"; else echo "FAIL: $name: exit code $code"; failures=$((failures + 1)); fi
}

screen=$(xdpyinfo | awk '/dimensions:/{print $2}')
sw=${screen%x*} sh=${screen#*x}

start || exit 1
if [ "$fw $fh" = "452 335" ] && [ "$fx $fy" = "$(((sw - 452) / 2)) $(((sh - 335) / 2))" ]; then
  echo "ok: outer rectangle $fx,$fy ${fw}x$fh"
else
  echo "FAIL: outer rectangle $fx,$fy ${fw}x$fh on ${sw}x$sh"; failures=$((failures + 1))
fi
xdotool key Escape
finish "Esc"

start || exit 1
xdotool mousemove --window "$win" 395 63 click 1
finish "exit button"

start || exit 1
# The close box sits at the right end of the title bar.
xdotool mousemove $((fx + fw - 10)) $((fy + 10)) click 1
finish "close box"

start || exit 1
xdotool key alt+F4
finish "Alt+F4 (window manager's close request)"

# No display at all: the fatal-error path, with its text where a person can see it.
errors=$(mktemp)
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb timeout 60 "$program" 2>"$errors"
code=$?
if [ "$code" = 255 ] && grep -q "运行时出错!" "$errors"; then
  echo "ok: no display: exit code 255 and the error text on standard error"
else
  echo "FAIL: no display: exit code $code, standard error: $(head -c 300 "$errors")"; failures=$((failures + 1))
fi
rm -f "$errors"

echo "$((6 - failures)) passed, $failures failed"
[ "$failures" = 0 ]
