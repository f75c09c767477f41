#!/usr/bin/env bash
# Picks a presentation and an output folder with the real dialogs under Xvfb with a window
# manager, with the mouse and keyboard as a person would, and saves screenshots of both
# dialogs and of the filled first step. The X server and the window manager come from
# scripts/xvfb.sh.
# Usage: pick-under-xvfb.sh <program folder> <screenshot folder> <file.ppt>
set -euo pipefail
# As root the pictures show a home folder of the usual shape, /home/alice, on a private
# mount of /home that nothing outside this script sees.
if [ "$(id -u)" = 0 ] && [ -z "${TEVRANO_PICK_MOUNTS:-}" ] && command -v unshare >/dev/null; then
  exec env TEVRANO_PICK_MOUNTS=1 unshare --mount --propagation private "$0" "$@"
fi
. "$(dirname "$0")/../../scripts/xvfb.sh"
BIN=${1:?program folder}; OUT=${2:?screenshot folder}; PPT=${3:?a .ppt file}
WORK=$(mktemp -d)
APP=""
cleanup() { [ -z "$APP" ] || kill "$APP" 2>/dev/null || true; xvfb_stop; rm -rf "$WORK"; }
trap cleanup EXIT
HOME=$WORK/home
if [ -n "${TEVRANO_PICK_MOUNTS:-}" ] && mount -t tmpfs tmpfs /home; then HOME=/home/alice; fi
export HOME XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME/Talks" "$HOME/Slides out" "$HOME/Documents" "$HOME/Pictures" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$PPT" "$HOME/Talks/Quarterly review.ppt"
xvfb_start 1024x768x24
export QT_QPA_PLATFORM=xcb
xvfb_window_manager
"$BIN/tevrano" & APP=$!
W=$(xvfb_wait_for_window --name "Tevrano V4.0")
sleep 1
xdotool windowactivate --sync "$W" 2>/dev/null || true
read -r X Y < <(xvfb_client_corner "$W")
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
click 528 63          # cmdPick
sleep 1.5
xdotool type --delay 20 "$HOME/Talks/"; xdotool key Return; sleep 1
import -window root "$OUT/open-dialog.png"
xdotool type --delay 20 "Quarterly review.ppt"; xdotool key Return
sleep 1
click 528 101         # cmdPickDirectory: the picker opens at the proposed folder, Talks
sleep 1.5
D=$(xvfb_wait_for_window --name "Browse For Folder")
xdotool windowactivate --sync "$D" 2>/dev/null || true
xdotool type --delay 50 "Sl"; sleep 0.5                # the tree's type-ahead: "Slides out"
import -window root "$OUT/folder-dialog.png"
xdotool key Return; sleep 1                             # takes it, as OK does
import -window root "$OUT/main-filled.png"
