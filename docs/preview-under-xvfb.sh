#!/usr/bin/env bash
# The preview as a person sees it: converts a presentation with `tevrano-convert --preview`
# under Xvfb, where a stand-in for xdg-open starts Chromium (with its window, address bar and
# all) on what the converter hands over (a private page that sends it on to the preview's
# address), and takes a screenshot once the movie has
# halted on its first slide. Usage: preview-under-xvfb.sh <program folder> <picture.png> <file.ppt>
set -euo pipefail
. "$(dirname "$0")/../scripts/xvfb.sh"
BIN=$(cd "${1:?program folder}" && pwd); PNG=${2:?picture}; PPT=${3:?a .ppt file}
WORK=$(mktemp -d)
CONVERT=""
cleanup() {
  [ -z "$CONVERT" ] || kill "$CONVERT" 2>/dev/null || true
  [ ! -f "$WORK/chromium.pid" ] || kill "$(cat "$WORK/chromium.pid")" 2>/dev/null || true
  xvfb_stop
  sleep 1
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME/Talks" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/bin"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$PPT" "$HOME/Talks/Quarterly review.ppt"
# As root Chromium needs --no-sandbox; --test-type keeps its warning bar off the picture.
sandbox=""; [ "$(id -u)" -ne 0 ] || sandbox="--no-sandbox --test-type"
cat > "$WORK/bin/xdg-open" <<EOS
#!/bin/sh
chromium $sandbox --user-data-dir="$WORK/profile" --no-first-run --disable-gpu \
  --disable-background-networking --disable-component-update --disable-sync \
  --window-position=0,0 --window-size=736,644 "\$1" >"$WORK/chromium.log" 2>&1 &
echo \$! > "$WORK/chromium.pid"
EOS
chmod +x "$WORK/bin/xdg-open"
xvfb_start 900x800x24
export PATH=$WORK/bin:$PATH
mkfifo "$WORK/enter"
"$BIN/tevrano-convert" --preview "$HOME/Talks/Quarterly review.ppt" "$HOME/Talks" < "$WORK/enter" & CONVERT=$!
exec 3> "$WORK/enter"
# The conversion, Chromium's start, Ruffle's download and slide 1's transition.
for _ in $(seq 60); do xdotool search --class chromium >/dev/null 2>&1 && break; sleep 0.5; done
sleep 12
# Chromium's top-level window: the largest of its windows.
WIN=$(xvfb_largest_window --class chromium)
import -window "${WIN:-root}" "$PNG"
echo >&3
wait "$CONVERT"
