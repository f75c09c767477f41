#!/usr/bin/env bash
# scripts/xvfb.sh as the docs/ and tests/ scripts use it: two servers started at once get
# displays of their own, a window manager frames the wizard's window, the window is found and
# its client area placed, and stopping ends both processes.
# Usage: helper.test.sh <program folder>
set -euo pipefail
. "$(dirname "$0")/../../scripts/xvfb.sh"
BIN=$(cd "${1:?program folder}" && pwd)
WORK=$(mktemp -d)
APP=""
cleanup() { [ -z "$APP" ] || kill "$APP" 2>/dev/null || true; xvfb_stop; rm -rf "$WORK"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Two at once: each gets a display of its own, and each display answers.
( xvfb_start 320x200x24 && echo "$DISPLAY" > "$WORK/one" && xdpyinfo >/dev/null && sleep 2; xvfb_stop ) &
( xvfb_start 320x200x24 && echo "$DISPLAY" > "$WORK/two" && xdpyinfo >/dev/null && sleep 2; xvfb_stop ) &
wait
[ -s "$WORK/one" ] && [ -s "$WORK/two" ] || fail "a server did not start"
[ "$(cat "$WORK/one")" != "$(cat "$WORK/two")" ] || fail "both servers took $(cat "$WORK/one")"

# The wizard keeps its files, and the office it starts in the background its own, in WORK.
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache
export XDG_RUNTIME_DIR=$WORK/run TMPDIR=$WORK/tmp
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"
xvfb_start 800x500x24
xdpyinfo >/dev/null || fail "DISPLAY=$DISPLAY does not answer"
server=$XVFB_PID
xvfb_window_manager
wm=$XVFB_WM_PID
QT_QPA_PLATFORM=xcb "$BIN/tevrano" & APP=$!
W=$(xvfb_wait_for_window --name "Tevrano V4.0") || fail "the wizard's window was not found"
[ "$(xvfb_largest_window --name "Tevrano V4.0")" = "$W" ] || fail "the largest window is another"
read -r X Y < <(xvfb_client_corner "$W")
# The frame of the window manager lies above and around the client area.
[[ "$X" =~ ^[0-9]+$ && "$Y" =~ ^[0-9]+$ && "$Y" -gt 0 ]] || fail "client corner '$X $Y'"
! XVFB_WINDOW_WAIT=1 xvfb_wait_for_window --name "no such window anywhere" 2>/dev/null || fail "found a window that is not there"
kill "$APP"; APP=""
xvfb_stop
sleep 0.5
! kill -0 "$server" 2>/dev/null || fail "Xvfb still runs"
! kill -0 "$wm" 2>/dev/null || fail "openbox still runs"
echo "ok"
