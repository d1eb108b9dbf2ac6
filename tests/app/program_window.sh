# Sourced by the shell tests that start the built program: its window is found by the program's
# own PID (another instance may still be going away), and every wait is for a condition.

title="欢迎使用Tazmelmp3播放器！"

window_of() {  # window_of PID: the program's shown main window, waited for up to a minute
  local win
  for _ in $(seq 600); do
    kill -0 "$1" 2>/dev/null || return 1
    win=$(xdotool search --all --onlyvisible --pid "$1" --name "$title" 2>/dev/null | head -n1)
    [ -n "$win" ] && { echo "$win"; return 0; }
    sleep 0.1
  done
  return 1
}

activate() {  # activate WINDOW: the window has the keyboard, waited for up to a minute
  for _ in $(seq 600); do
    xdotool windowactivate "$1" >/dev/null 2>&1
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

ended_within() {  # ended_within PID SECONDS: the process is gone by then
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

frame() {  # frame WINDOW: its outer rectangle, x y width height
  local win=$1 extents l r t b x y w h
  extents=$(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  read -r l r t b <<<"$extents"
  eval "$(xwininfo -id "$win" | awk '/Absolute upper-left X/{print "x="$4} /Absolute upper-left Y/{print "y="$4} /Width:/{print "w="$2} /Height:/{print "h="$2}')"
  echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
