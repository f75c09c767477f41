#!/usr/bin/env bash
# The video's pictures of the README: converts docs/wide-talk.fodp (a 16:9 deck of four slides
# with speaker notes and links) with --video, takes a frame of its second transition (into the
# third slide) from the 1920 x 1080 video with ffmpeg, at half its size, and shows the video's
# page, opened from disk, in headless Chromium on a phone-sized window (390 x 700, touch),
# halted on the third slide, and again with its slide list open.
# Usage: video-pictures.sh <program folder> <transition.png> <page.png> [<slide list.png>]
set -euo pipefail
BIN=$(cd "${1:?program folder}" && pwd); FRAME=${2:?transition picture}; PAGE=${3:?page picture}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config XDG_RUNTIME_DIR=$WORK/run
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$WORK/out"; chmod 700 "$XDG_RUNTIME_DIR"
cp "$ROOT/docs/wide-talk.fodp" "$WORK/Solar roofs.fodp"
"$BIN/tevrano-convert" "$WORK/Solar roofs.fodp" "$WORK/out" --video > /dev/null 2> "$WORK/convert.log"
VIDEO="$WORK/out/Solar roofs.mp4"
# The third chapter begins with the transition into the third slide; 25 frames into it the
# wipe has uncovered about half of the new slide.
AT=$(ffprobe -v error -show_chapters -of csv=p=0 "$VIDEO" | sed -n 3p | cut -d, -f4)
ffmpeg -v error -y -ss "$(awk "BEGIN { print $AT + 25 / 31 }")" -i "$VIDEO" -frames:v 1 \
  -vf scale=960:-2 "$FRAME"
node "$ROOT/docs/video-page-shot.mjs" "$WORK/out/Solar roofs.video.htm" "$PAGE" ${4:+"$4"}
