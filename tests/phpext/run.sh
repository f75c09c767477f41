#!/usr/bin/env bash
# Runs one PHP test script against ming.so in a scratch folder with baseline and
# progressive JPEG fixtures made by ImageMagick: run.sh PHP MING_SO SCRIPT.
set -euo pipefail
php="$1"
ext="$2"
script="$3"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/tevrano-phpext-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
convert -size 32x24 gradient:red-blue -interlace none -quality 90 "$scratch/ok.jpg"
convert -size 32x24 gradient:red-blue -interlace plane -quality 90 "$scratch/progressive.jpg"
# Not exec: the scratch folder is removed when php has ended.
"$php" -n -d short_open_tag=1 -d error_reporting=-1 -d display_errors=stderr \
    -d extension="$ext" "$script" "$scratch"
