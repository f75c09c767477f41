#!/usr/bin/env bash
# The video's pictures of the README: converts the 29-slide fixture with --video, takes a
# frame of the fifth transition (the growing circle) from the video with ffmpeg, and shows the
# video's page, opened from disk, in headless Chromium on a phone-sized window (390 x 700,
# touch), halted on the third slide, and again with its slide list open.
# Usage: video-pictures.sh <program folder> <transition.png> <page.png> [<slide list.png>]
set -euo pipefail
BIN=$(cd "${1:?program folder}" && pwd); FRAME=${2:?transition picture}; PAGE=${3:?page picture}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/out"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$ROOT/tests/cli/fixtures/37625.ppt" "$WORK/Bus fleet.ppt"
"$BIN/tevrano-convert" "$WORK/Bus fleet.ppt" "$WORK/out" --video > /dev/null 2> "$WORK/convert.log"
VIDEO="$WORK/out/Bus fleet.mp4"
# The fifth slide's transition: the circle grows over the last 50 frames before the fifth
# hold, which begins 3 s before the end of the fifth chapter; 14 frames into it, the disc
# shows the new slide over the old one.
AT=$(ffprobe -v error -show_chapters -of csv=p=0 "$VIDEO" | sed -n 5p | cut -d, -f6)
ffmpeg -v error -y -ss "$(awk "BEGIN { print $AT - 3 - 36 / 31 }")" -i "$VIDEO" -frames:v 1 "$FRAME"
node "$ROOT/docs/video-page-shot.mjs" "$WORK/out/Bus fleet.video.htm" "$PAGE" ${4:+"$4"}
