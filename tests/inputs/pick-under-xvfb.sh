#!/usr/bin/env bash
# Picks a presentation and an output folder with the real dialogs under Xvfb, with the
# mouse and keyboard as a person would, and saves screenshots of both dialogs and of the
# filled first step. Usage: pick-under-xvfb.sh <program folder> <screenshot folder> <file.ppt>
set -euo pipefail
BIN=${1:?program folder}; OUT=${2:?screenshot folder}; PPT=${3:?a .ppt file}
WORK=$(mktemp -d); trap 'kill $APP 2>/dev/null || true; kill $XVFB 2>/dev/null || true; rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME/Talks" "$HOME/Slides out" "$HOME/Documents" "$HOME/Pictures" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$PPT" "$HOME/Talks/Quarterly review.ppt"
DISP=:$(( (RANDOM % 400) + 100 ))
Xvfb $DISP -screen 0 1024x768x24 -nolisten tcp & XVFB=$!
export DISPLAY=$DISP QT_QPA_PLATFORM=xcb
sleep 1
"$BIN/tevrano" & APP=$!
for i in $(seq 50); do W=$(xdotool search --name "Tevrano V4.0" 2>/dev/null | head -1 || true); [ -n "$W" ] && break; sleep 0.2; done
sleep 1
eval "$(xdotool getwindowgeometry --shell "$W")"   # X, Y of the window's client area
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; }
click 528 63          # cmdPick
sleep 1.5
xdotool type --delay 20 "$HOME/Talks/"; xdotool key Return; sleep 1
import -window root "$OUT/open-dialog.png"
xdotool type --delay 20 "Quarterly review.ppt"; xdotool key Return
sleep 1
click 528 101         # cmdPickDirectory
sleep 1.5
D=$(xdotool search --name "Browse For Folder" | head -1)
eval "$(xdotool getwindowgeometry --shell "$D" | sed 's/^/D/')"
xdotool mousemove $((DX + 90)) $((DY + 110)) click 1   # the side bar's home entry
sleep 1
xdotool mousemove $((DX + 400)) $((DY + 300)) click 1  # into the folder list
xdotool type --delay 50 "Sl"; sleep 0.5
import -window root "$OUT/folder-dialog.png"
xdotool key Return; sleep 0.5                           # opens it
xdotool mousemove $((DX + 423)) $((DY + 396)) click 1  # OK
sleep 1
import -window root "$OUT/main-filled.png"
echo "dialog at $DX,$DY size ${DWIDTH}x${DHEIGHT}"
