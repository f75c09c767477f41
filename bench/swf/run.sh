#!/usr/bin/env bash
# Benchmark of the movie library through the ming extension: a movie of 200 pictures of
# 720 x 540 (real JPEGs made once with ImageMagick), each with a mask sprite and a play
# button, saved at level 9. Reports time and peak memory of the PHP run, the time of
# gzip -9 over the same JPEG bytes, and the movie's size against the JPEG bytes.
#
#   bench/swf/run.sh [path/to/ming.so] [count]
#
# Targets: time <= 1.5 x gzip time; peak memory <= 2 x JPEG bytes + 64 MiB;
# movie <= JPEG bytes + 1 % + 4 KiB per picture.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
ext="${1:-$root/build/bin/ming.so}"
count="${2:-200}"
[ -f "$ext" ] || { echo "ming.so not found at $ext (build first)" >&2; exit 2; }
ext="$(cd "$(dirname "$ext")" && pwd)/$(basename "$ext")"
cache="${TEVRANO_BENCH_CACHE:-${TMPDIR:-/tmp}/tevrano-bench-swf}"
mkdir -p "$cache/pictures"

# Pictures: a photo-like plasma under a title band and a few shapes, like a slide export.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || font=""
export font
make_one() {
    local i="$1" out="$2"
    [ -s "$out" ] && return 0
    local title=()
    [ -n "$font" ] && title=(-font "$font" -fill navy -pointsize 40 -draw "text 30,60 'Slide $i'")
    convert -size 720x540 -seed "$i" plasma:fractal -blur 0x1 \
        -fill 'rgba(255,255,255,0.85)' -draw 'rectangle 0,0 720,90' "${title[@]}" \
        -fill 'rgba(0,0,0,0.3)' -draw "circle $((100 + i % 500)),300 $((160 + i % 500)),300" \
        -interlace none -quality 85 "$out.tmp.jpg"
    mv "$out.tmp.jpg" "$out"
}
export -f make_one
seq 1 "$count" | xargs -P "$(nproc)" -I{} bash -c 'make_one {} "$0/pictures/{}.jpg"' "$cache"

work="$(mktemp -d "${TMPDIR:-/tmp}/tevrano-bench-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
for i in $(seq 1 "$count"); do ln -s "$cache/pictures/$i.jpg" "$work/$i.jpg"; done

cat > "$work/output.php" <<PHP
<?
Ming_setScale(20.0);
ming_useswfversion(6);
\$m = new SWFMovie();
\$m->setRate(31);
\$m->setDimension(720, 540);
\$m->setBackground(0x33, 0x33, 0x33);
\$T = 50;
function easeInOutQuad(\$t, \$b, \$c, \$d) {
    \$t /= \$d / 2;
    if (\$t < 1) return \$c / 2 * \$t * \$t + \$b;
    \$t--;
    return -\$c / 2 * (\$t * (\$t - 2) - 1) + \$b;
}
function mask(\$T) {
    \$s = new SWFShape();
    \$s->setLeftFill(255, 125, 0);
    \$s->movePenTo(0, 0);
    \$s->drawLineTo(720, 0); \$s->drawLineTo(720, 540); \$s->drawLineTo(0, 540); \$s->drawLineTo(0, 0);
    \$inner = new SWFSprite();
    \$inner->add(\$s);
    \$inner->nextframe();
    \$outer = new SWFSprite();
    \$i = \$outer->add(\$inner);
    \$i->scaleto(0, 1);
    \$outer->nextframe();
    \$d = \$T - 2;
    for (\$c = 1; \$c <= \$d; \$c++) {
        \$i->scaleto(easeInOutQuad(\$c, 0, 1, \$d), 1);
        \$outer->nextframe();
    }
    \$outer->add(new SWFAction("stop();"));
    \$outer->nextframe();
    return \$outer;
}
function button() {
    \$t = new SWFShape();
    \$t->setRightFill(\$t->addFill(0xff, 0, 0));
    \$t->drawLine(30, 20); \$t->drawLine(-30, 20); \$t->drawLine(0, -40);
    \$b = new SWFButton();
    \$b->addShape(\$t, SWFBUTTON_HIT | SWFBUTTON_UP | SWFBUTTON_DOWN | SWFBUTTON_OVER);
    \$b->addAction(new SWFAction("play();"), SWFBUTTON_MOUSEUP | SWFBUTTON_MOUSEUPOUTSIDE);
    return \$b;
}
\$ph = \$m->add(new SWFShape());
\$ph->setdepth(16000);
for (\$k = 0; \$k < 20; \$k++) \$m->nextframe();
\$prev = null;
for (\$n = 1; \$n <= $count; \$n++) {
    \$bm = new SWFBitmap(fopen("./\$n.jpg", "rb"));
    \$pic = new SWFSprite();
    \$pic->add(\$bm);
    \$pic->nextframe();
    \$mk = mask(\$T);
    \$mk->tl = \$T;
    \$mi = \$m->add(\$mk);
    \$mi->moveto(10, 10);
    \$mi->setMaskLevel(16000);
    \$pi = \$m->add(\$pic);
    \$pi->moveto(10, 10);
    for (\$k = 0; \$k < \$mk->tl; \$k++) \$m->nextframe();
    \$m->remove(\$mi);
    if (\$prev) \$m->remove(\$prev);
    \$prev = \$pi;
    \$m->add(new SWFAction("\n\tstop();\n\tstopped=true;"));
    \$bi = \$m->add(button());
    \$bi->moveTo(640, 480);
    \$m->nextframe();
}
\$m->save(basename(__FILE__, ".php") . ".swf", 9);
?>
PHP

jpeg_bytes=0
for i in $(seq 1 "$count"); do jpeg_bytes=$((jpeg_bytes + $(stat -c %s "$cache/pictures/$i.jpg"))); done

# Warm the page cache so both runs read from memory.
cat "$cache"/pictures/*.jpg > /dev/null

best() { sort -n | head -1; }
php_times=(); rss_list=()
for run in 1 2 3; do
    rm -f "$work/output.swf"
    (cd "$work" && /usr/bin/time -v -o "$work/time.txt" \
        php -n -d short_open_tag=1 -d memory_limit=-1 -d extension="$ext" "$work/output.php" \
        > "$work/php.out" 2>&1) || { cat "$work/php.out" >&2; exit 1; }
    php_times+=("$(awk -F': ' '/Elapsed \(wall clock\)/ {split($2, t, ":"); s = t[length(t)]; m = (length(t) > 1 ? t[length(t)-1] : 0); print m * 60 + s}' "$work/time.txt")")
    rss_list+=("$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")")
done
gzip_times=()
for run in 1 2 3; do
    start=$(date +%s.%N)
    for i in $(seq 1 "$count"); do cat "$cache/pictures/$i.jpg"; done | gzip -9 > "$work/all.gz"
    end=$(date +%s.%N)
    gzip_times+=("$(echo "$end - $start" | bc -l)")
done
php_time=$(printf '%s\n' "${php_times[@]}" | best)
gzip_time=$(printf '%s\n' "${gzip_times[@]}" | best)
rss_kib=$(printf '%s\n' "${rss_list[@]}" | sort -n | tail -1)
movie_bytes=$(stat -c %s "$work/output.swf")

mib() { echo "scale=1; $1 / 1048576" | bc -l; }
time_limit=$(echo "$gzip_time * 1.5" | bc -l)
mem_limit=$((2 * jpeg_bytes + 64 * 1048576))
size_limit=$(echo "$jpeg_bytes + $jpeg_bytes / 100 + 4096 * $count" | bc)
verdict() { if [ "$1" = 1 ]; then echo "ok"; else echo "OVER"; fi; }

echo "pictures:        $count x 720x540, $(mib "$jpeg_bytes") MiB of JPEG ($jpeg_bytes bytes)"
printf 'php build+save:  %.3f s (best of 3; runs: %s)\n' "$php_time" "${php_times[*]}"
printf 'gzip -9:         %.3f s (best of 3)\n' "$gzip_time"
printf 'time ratio:      %.2f x gzip (target <= 1.5): %s\n' "$(echo "$php_time / $gzip_time" | bc -l)" \
    "$(verdict "$(echo "$php_time <= $time_limit" | bc -l)")"
echo "peak memory:     $(mib $((rss_kib * 1024))) MiB (target <= $(mib "$mem_limit") MiB): $(verdict "$([ $((rss_kib * 1024)) -le "$mem_limit" ] && echo 1 || echo 0)")"
echo "movie size:      $movie_bytes bytes = JPEG + $((movie_bytes - jpeg_bytes)) bytes (target <= JPEG + $((size_limit - jpeg_bytes))): $(verdict "$([ "$movie_bytes" -le "$size_limit" ] && echo 1 || echo 0)")"
