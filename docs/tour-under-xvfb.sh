#!/usr/bin/env bash
# Walks through the wizard as a person would, under Xvfb with a window manager: types the
# presentation's path, moves through the steps, converts, and opens the folder. Saves a
# screenshot of every step, and one in the middle of the conversion (once the twelfth slide's
# picture exists; the deck needs a dozen slides or more for it). The X server and the window
# manager (openbox, for the frames) come from scripts/xvfb.sh; the last step needs a file
# manager such as pcmanfm besides what scripts/setup.sh installs.
# Usage: tour-under-xvfb.sh <program folder> <screenshot folder> <file.ppt>
set -euo pipefail
. "$(dirname "$0")/../scripts/xvfb.sh"
BIN=$(cd "${1:?program folder}" && pwd); OUT=$(mkdir -p "${2:?screenshot folder}" && cd "$2" && pwd)
PPT=${3:?a .ppt file}
WORK=$(mktemp -d)
APP=""
cleanup() { [ -z "$APP" ] || kill "$APP" 2>/dev/null || true; xvfb_stop; rm -rf "$WORK"; }
trap cleanup EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME/Talks" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$PPT" "$HOME/Talks/Quarterly review.ppt"
xvfb_start 800x500x24
export QT_QPA_PLATFORM=xcb
xvfb_window_manager
"$BIN/tevrano" & APP=$!
W=$(xvfb_wait_for_window --name "Tevrano V4.0")
sleep 1
xdotool windowactivate --sync "$W" 2>/dev/null || true
read -r X Y < <(xvfb_client_corner "$W")
click() { xdotool mousemove $((X + $1)) $((Y + $2)) click 1; sleep 0.4; }
shot() { import -window root "$OUT/$1.png"; }

shot step1-empty
click 365 63                                        # txtHelpFile
xdotool type --delay 10 "$HOME/Talks/Quarterly review.ppt"
click 365 101                                       # txtOutput
xdotool type --delay 10 "$HOME/Talks"
shot step1-filled
click 426 318                                       # Next
shot step2-speed
click 426 318                                       # Next
shot step3-ready
click 325 112                                       # Start to Convert
for _ in $(seq 3000); do
  [ -f "$XDG_DATA_HOME/tevrano/php/12.jpg" ] && { shot step3-converting; break; }
  sleep 0.02
done
for _ in $(seq 120); do
  [ -f "$HOME/Talks/output.swf" ] && [ -f "$HOME/Talks/Quarterly review.htm" ] && break
  sleep 0.5
done
sleep 1
shot step3-complete
click 325 212                                       # Open the folder
sleep 6
shot open-folder
ls -la "$HOME/Talks"
