#!/usr/bin/env bash
# The console window as a person meets it on a real X display: a virtual screen (Xvfb)
# with a real system tray (trayer), the demo monitor's icon in the tray, a click on it
# with xdotool that reaches the callback and shows the window, and pictures of the window
# and of the desktop kept in the given folder.
#   console_window_x.sh <console_tray_demo> <picture folder>
set -uo pipefail
demo=$1
pictures=$2
mkdir -p "$pictures"
work=$(mktemp -d)
pids=()

cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  echo "--- demo output:"
  cat "$work/demo.log" 2>/dev/null
  exit 1
}

# Polls a command every 100 ms for at most the given seconds.
wait_for() {
  local seconds=$1
  shift
  for ((tries = 0; tries < seconds * 10; tries++)); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || fail "no free X display number"

Xvfb "$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 10 xdotool getdisplaygeometry || fail "Xvfb did not start on $display"

trayer --edge top --align left --widthtype pixel --width 120 --heighttype pixel --height 32 \
  >"$work/trayer.log" 2>&1 &
pids+=($!)
wait_for 10 xdotool search --class trayer || fail "trayer did not start"

QT_QPA_PLATFORM=xcb "$demo" >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 15 grep -q "tray ready" "$work/demo.log" || fail "the demo did not add its icon"
grep -q "system tray yes" "$work/demo.log" || fail "Qt found no system tray"

# The icon: the demo's small window that trayer has taken in.
icon=
find_icon() {
  for w in $(xdotool search --onlyvisible --class console_tray_demo 2>/dev/null); do
    [ "$(xdotool getwindowname "$w")" = "RS232 Monitor" ] && continue
    icon=$w
    return 0
  done
  return 1
}
wait_for 10 find_icon || fail "no icon in the tray"
find_icon
eval "$(xdotool getwindowgeometry --shell "$icon")"
[ "$Y" -lt 32 ] && [ "$WIDTH" -lt 64 ] || fail "the icon is not in the tray panel: $X,$Y ${WIDTH}x$HEIGHT"
xdotool search --onlyvisible --name "RS232 Monitor" >/dev/null 2>&1 && fail "the monitor shows before the click"

# A left click on the icon: the release reaches the callback, which shows the window.
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
wait_for 10 grep -q "^callback" "$work/demo.log" || fail "the click did not reach the callback"
wait_for 10 xdotool search --onlyvisible --name "RS232 Monitor" || fail "the monitor did not show"
sleep 0.5  # let the window paint

window=$(xdotool search --onlyvisible --name "RS232 Monitor" | head -1)
import -window "$window" "$pictures/console_window.png" || fail "no picture of the window"
import -window root -crop 1100x500+0+0 "$pictures/console_desktop.png" || fail "no picture of the desktop"
colours=$(convert "$pictures/console_window.png" -format %k info:)
[ "$colours" -ge 8 ] || fail "the window's picture has only $colours colours"
echo "pictures in $pictures (window: $colours colours)"
echo "PASS"
