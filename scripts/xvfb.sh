# A private X server for the scripts that show or take pictures of windows (docs/ and tests/),
# sourced by them:
#
#   . "$(dirname "$0")/../scripts/xvfb.sh"
#   xvfb_start 1024x768x24           # Xvfb on a display it picks itself; DISPLAY names it
#   xvfb_window_manager              # openbox, for window frames and focus
#   W=$(xvfb_wait_for_window --name "Tevrano V4.0")
#   read -r X Y < <(xvfb_client_corner "$W")
#   ...
#   xvfb_stop                        # ends the window manager and the server
#
# xvfb_start uses Xvfb's -displayfd, so two scripts at once never race for a display number.
# The server listens on no TCP port. Everything here needs Xvfb, xdotool and xwininfo, which
# scripts/setup.sh installs (openbox too).

XVFB_PID=""
XVFB_WM_PID=""

# Starts Xvfb with one screen of the given size ("1024x768x24" by default) on a free display,
# exports DISPLAY, and returns once the server takes connections. Fails after 15 seconds.
xvfb_start() {
  local screen=${1:-1024x768x24} fifo log number=""
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/xvfb-display-XXXXXX")
  log=$fifo.log
  mkfifo -m 600 "$fifo"
  # Xvfb tries the displays in turn and says so for every one taken: its words go to a log
  # that is shown only when it fails.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$fifo" 2>"$log" &
  XVFB_PID=$!
  read -r -t 15 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "xvfb: Xvfb did not start" >&2
    cat "$log" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
  export DISPLAY=:$number
}

# Starts openbox on the server and waits a moment for it to take over the windows.
xvfb_window_manager() {
  openbox >/dev/null 2>&1 &
  XVFB_WM_PID=$!
  sleep 0.5
}

# The first window that `xdotool search ARGS...` finds, waiting up to XVFB_WINDOW_WAIT seconds
# (10 unless set) for one to appear. Fails when none does.
xvfb_wait_for_window() {
  local window="" _
  for _ in $(seq $((${XVFB_WINDOW_WAIT:-10} * 5))); do
    window=$(xdotool search "$@" 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.2
  done
  if [ -z "$window" ]; then
    echo "xvfb: no window for: $*" >&2
    return 1
  fi
  echo "$window"
}

# The largest visible window that `xdotool search --onlyvisible ARGS...` finds (a program's
# top-level window among its others); nothing when there is none.
xvfb_largest_window() {
  local w
  for w in $(xdotool search --onlyvisible "$@" 2>/dev/null); do
    echo "$(xwininfo -id "$w" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w*h}') $w"
  done | sort -n | tail -1 | cut -d' ' -f2
}

# "X Y": where the window's client area begins on the screen (xwininfo counts the frame).
xvfb_client_corner() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF} END {print x, y}'
}

# Ends the window manager and the server, if they run.
xvfb_stop() {
  [ -z "$XVFB_WM_PID" ] || kill "$XVFB_WM_PID" 2>/dev/null || true
  [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
  XVFB_WM_PID=""
  XVFB_PID=""
}
