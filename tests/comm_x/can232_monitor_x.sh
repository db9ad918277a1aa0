#!/usr/bin/env bash
# A serial CAN driver of the window build against busmimic over a socat null modem, on a
# virtual X display: its set-up and the frames both ways appear in its monitor window, and
# a picture of that window is kept in the given folder.
#   can232_monitor_x.sh <can232_monitor_demo> <busmimic> <picture folder>
set -uo pipefail
demo=$1
busmimic=$2
pictures=$3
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
  for log in demo busmimic socat; do
    echo "--- $log output:"
    cat "$work/$log.log" 2>/dev/null
  done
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
for n in $(seq 141 190); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    display=":$n"
    break
  fi
done
[ -n "$display" ] || fail "no free X display number"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=$display
wait_for 10 xdotool getdisplaygeometry || fail "Xvfb did not start on $display"

socat pty,raw,echo=0,link="$work/a" pty,raw,echo=0,link="$work/b" >"$work/socat.log" 2>&1 &
pids+=($!)
wait_for 10 test -e "$work/a" -a -e "$work/b" || fail "socat made no null modem"

export COM4="$work/a" COM5="$work/b"
"$busmimic" com4 >"$work/busmimic.log" 2>&1 &
pids+=($!)
sleep 0.5

QT_QPA_PLATFORM=xcb "$demo" com5 >"$work/demo.log" 2>&1 &
pids+=($!)
wait_for 30 grep -q "monitor ready" "$work/demo.log" || fail "the demo's monitor did not come up"
grep -q "answer received" "$work/demo.log" || fail "busmimic's answer did not reach the driver"
grep -q "^ <open 115200 / COM5>" "$work/demo.log" || fail "no open in the monitor"
grep -q "C <13> X 1 <13> V <13> S 1 <13> O <13>" "$work/demo.log" || fail "no set-up in the monitor"
grep -q " t 6 8 0 5 3 1 0 0 F A 0 0 0 B <13>" "$work/demo.log" || fail "no request in the monitor"
grep -q "\.t\." "$work/demo.log" || fail "no received frame in the monitor"
wait_for 10 xdotool search --onlyvisible --name "RS232 Monitor" || fail "the monitor does not show"
sleep 0.5
window=$(xdotool search --onlyvisible --name "RS232 Monitor" | head -1)
import -window "$window" "$pictures/can232_monitor.png" || fail "no picture of the monitor"
colours=$(convert "$pictures/can232_monitor.png" -format %k info:)
[ "$colours" -ge 2 ] || fail "the monitor's picture has only $colours colours"
echo "picture in $pictures/can232_monitor.png ($colours colours)"
echo "PASS"
