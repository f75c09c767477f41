#!/usr/bin/env bash
# Benchmark of the player: frames per second of drawing a converted movie, on one thread and
# on all cores, against x264 "veryfast" encoding the same frames (ffmpeg reading them raw
# from the player; the player draws them far faster, so the encoder sets the pace).
#
#   bench/player/run.sh [build/bin] [SLIDES]
#
# The movie: the SLIDES-slide deck (default 105) that bench/convert makes from
# tests/cli/fixtures/37625.ppt with LibreOffice, converted once with tevrano-convert; both
# kept in build/bench/. Target: drawing on all cores faster than x264 "veryfast" encodes.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="$(cd "${1:-$root/build/bin}" && pwd)"
slides="${2:-105}"
cache="$root/build/bench"
deck="$cache/deck-$slides.ppt"
movie="$cache/deck-$slides/output.swf"
mkdir -p "$cache"
# A deck older than the script that makes it is made again (and its movie with it).
if [ ! -f "$deck" ] || [ "$root/bench/convert/make_deck.py" -nt "$deck" ]; then
    rm -f "$movie"
    echo "making $deck with LibreOffice ..." >&2
    /usr/bin/python3 "$root/bench/convert/make_deck.py" "$root/tests/cli/fixtures/37625.ppt" \
        "$deck.part" "$slides"
    mv "$deck.part" "$deck"
fi
if [ ! -f "$movie" ]; then
    home="$(mktemp -d "${TMPDIR:-/tmp}/tevrano-bench-home-XXXXXX")"
    trap 'rm -rf "$home"' EXIT
    mkdir -p "$home/data" "$home/config" "$home/runtime" "$cache/deck-$slides"
    chmod 700 "$home/runtime"
    HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" \
        XDG_RUNTIME_DIR="$home/runtime" "$bin/tevrano-convert" "$deck" "$cache/deck-$slides" \
        2> "$cache/deck-$slides.log" || { cat "$cache/deck-$slides.log" >&2; exit 1; }
fi
echo "== drawing"
"$bin/player_bench" "$movie" 1 | grep -v "threads"
"$bin/player_bench" "$movie" "$(nproc)" | grep "threads"
echo "== x264 veryfast (ffmpeg, threads auto) on the same frames, read raw from the player"
start=$(date +%s.%N)
frames=$("$bin/player_bench" --raw "$movie" |
    ffmpeg -hide_banner -nostats -f rawvideo -pix_fmt bgra -s 720x540 -r 31 -i - \
        -c:v libx264 -preset veryfast -pix_fmt yuv420p -f null - 2>&1 |
    grep -oE "frame= *[0-9]+" | tail -1 | grep -oE "[0-9]+")
end=$(date +%s.%N)
awk -v f="$frames" -v s="$start" -v e="$end" \
    'BEGIN { printf "x264       %.3f s  %8.0f frames/s (%d frames)\n", e - s, f / (e - s), f }'
