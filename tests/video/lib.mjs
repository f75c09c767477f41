// What the video tests in Node see of a video, through FFmpeg's own programs (never through
// the code under test), and of the video's page in Chromium.
//
//   probe(file) -> {container, codec, pixelFormat, width, height, duration, frames,
//                   packets: [{pts, key}] in presentation order, chapters: [{start, end, title}]}
//   boxes(file) -> the four-letter types of an MP4's top-level boxes, in file order
//   frameAt(file, seconds, width, height) -> {width, height, data: RGB} of the first frame
//                   that starts at `seconds` or later (within 2 ms), BT.709 limited range,
//                   scaled to width x height
//   lumaPsnr(a, b, skip) -> dB between two RGB pictures of one size, over their luma, leaving
//                   out the pixels for which skip(x, y) is true
//   psnr(a, b, box) -> dB between two RGB pictures of one size over R, G and B, within
//                   box {x, y, width, height} (default: all of it)
//   officePdf(deck, dir) -> the PDF that LibreOffice writes of the deck (hidden slides
//                   included), made by a soffice of its own in dir
//   pdfPageSize(pdf) -> {width, height} of its first page in points
//   drawnPage(pdf, page, width, height) -> the page as `pdftoppm -scale-to-x W -scale-to-y H`
//                   draws it, {width, height, data: RGB}
//   stills(file, frames) -> the runs of frames that look the same (luma at a quarter of the
//                   size within 2 levels), [{start, end, frames: [indices]}], for frames
//                   [{pts, end}]
//   pageState(page) -> what the page shows: counter, caption, spoken, paused, time
//   waitForHalt(page, n, count) -> waits until the page holds slide n of count, paused, and
//                   checks that it stays there; returns its state
// A page is Playwright's (Chromium) or Puppeteer's (Firefox): both evaluate alike.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

export function probe(file) {
    const r = spawnSync('ffprobe', ['-v', 'error', '-count_frames', '-select_streams', 'v:0',
        '-show_format', '-show_streams', '-show_chapters', '-show_packets', '-of', 'json', file],
    {encoding: 'utf8', maxBuffer: 256 << 20});
    assert.equal(r.status, 0, r.stderr);
    const j = JSON.parse(r.stdout);
    const s = j.streams[0];
    return {
        container: j.format.format_name,
        codec: s.codec_name,
        pixelFormat: s.pix_fmt,
        width: s.width,
        height: s.height,
        duration: Number(j.format.duration),
        frames: Number(s.nb_read_frames),
        packets: j.packets.map((p) => ({pts: Number(p.pts_time), key: p.flags.startsWith('K')}))
            .sort((a, b) => a.pts - b.pts),
        chapters: (j.chapters || []).map((c) => ({
            start: Number(c.start_time), end: Number(c.end_time), title: c.tags?.title})),
    };
}

export function boxes(file) {
    const bytes = fs.readFileSync(file);
    const found = [];
    for (let at = 0; at + 8 <= bytes.length;) {
        let size = bytes.readUInt32BE(at);
        found.push(bytes.toString('latin1', at + 4, at + 8));
        if (size === 1) size = Number(bytes.readBigUInt64BE(at + 8));
        if (size < 8) break;
        at += size;
    }
    return found;
}

export function frameAt(file, seconds, width, height) {
    const r = spawnSync('ffmpeg', ['-v', 'error', '-ss', Math.max(0, seconds - 0.002).toFixed(4),
        '-i', file, '-frames:v', '1',
        '-vf', `scale=${width}:${height}:in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int`,
        '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-'], {maxBuffer: 64 << 20});
    assert.equal(r.status, 0, String(r.stderr));
    assert.equal(r.stdout.length, width * height * 3, `a frame at ${seconds} s`);
    return {width, height, data: r.stdout};
}

export function lumaPsnr(a, b, skip = () => false) {
    assert.equal(a.width, b.width);
    assert.equal(a.height, b.height);
    const luma = (d, i) => 0.2126 * d[i] + 0.7152 * d[i + 1] + 0.0722 * d[i + 2];
    let sum = 0;
    let n = 0;
    for (let y = 0; y < a.height; y++) {
        for (let x = 0; x < a.width; x++) {
            if (skip(x, y)) continue;
            const i = (y * a.width + x) * 3;
            const d = luma(a.data, i) - luma(b.data, i);
            sum += d * d;
            n++;
        }
    }
    return sum === 0 ? 99 : 10 * Math.log10((255 * 255) / (sum / n));
}

export function psnr(a, b, box = {x: 0, y: 0, width: a.width, height: a.height}) {
    assert.equal(a.width, b.width);
    assert.equal(a.height, b.height);
    let sum = 0;
    for (let y = box.y; y < box.y + box.height; y++) {
        for (let i = (y * a.width + box.x) * 3, end = i + box.width * 3; i < end; i++) {
            const d = a.data[i] - b.data[i];
            sum += d * d;
        }
    }
    const n = box.width * box.height * 3;
    return sum === 0 ? 99 : 10 * Math.log10((255 * 255) / (sum / n));
}

function readPpm(bytes) {
    const header = bytes.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    assert.ok(header, 'not a PPM picture');
    return {width: Number(header[1]), height: Number(header[2]), data: bytes.subarray(header[0].length)};
}

export function officePdf(deck, dir) {
    const profile = path.join(dir, 'profile');
    const filter = 'pdf:impress_pdf_Export:{"ExportHiddenSlides":{"type":"boolean","value":"true"}}';
    const r = spawnSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless',
        '--convert-to', filter, '--outdir', dir, deck], {encoding: 'utf8', timeout: 240_000});
    const pdf = path.join(dir, path.basename(deck).replace(/\.[^.]*$/, '') + '.pdf');
    assert.ok(fs.existsSync(pdf), `soffice wrote no PDF of ${deck}: ${r.stderr}`);
    return pdf;
}

export function pdfPageSize(pdf) {
    const r = spawnSync('pdfinfo', [pdf], {encoding: 'utf8'});
    assert.equal(r.status, 0, r.stderr);
    const m = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(r.stdout);
    assert.ok(m, r.stdout);
    return {width: Number(m[1]), height: Number(m[2])};
}

export function drawnPage(pdf, page, width, height) {
    const r = spawnSync('pdftoppm', ['-f', String(page), '-l', String(page), '-scale-to-x',
        String(width), '-scale-to-y', String(height), pdf], {maxBuffer: 256 << 20});
    assert.equal(r.status, 0, String(r.stderr));
    const picture = readPpm(r.stdout);
    assert.deepEqual([picture.width, picture.height], [width, height]);
    return picture;
}

export function stills(file, frames) {
    const r = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
        'stream=width,height', '-of', 'csv=p=0', file], {encoding: 'utf8'});
    const [width, height] = r.stdout.trim().split(',').map(Number);
    const w = Math.floor(width / 4);
    const h = Math.floor(height / 4);
    const d = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-fps_mode', 'passthrough',
        '-vf', `scale=${w}:${h}:flags=area,format=gray`, '-f', 'rawvideo', '-'],
    {maxBuffer: 1 << 30});
    assert.equal(d.status, 0, String(d.stderr));
    const size = w * h;
    assert.equal(d.stdout.length, size * frames.length, 'every frame decoded');
    const same = (i, j) => {
        const a = d.stdout.subarray(i * size, (i + 1) * size);
        const b = d.stdout.subarray(j * size, (j + 1) * size);
        for (let k = 0; k < size; k++) if (Math.abs(a[k] - b[k]) > 2) return false;
        return true;
    };
    const runs = [];
    for (let i = 0; i < frames.length; i++) {
        const run = runs.at(-1);
        if (run && same(run.frames.at(-1), i)) {
            run.frames.push(i);
            run.end = frames[i].end;
        } else {
            runs.push({start: frames[i].pts, end: frames[i].end, frames: [i]});
        }
    }
    return runs;
}

export function pageState(page) {
    return page.evaluate(() => {
        const v = document.getElementById('video');
        return {
            counter: document.getElementById('counter').textContent,
            caption: document.getElementById('caption').textContent,
            spoken: document.getElementById('spoken').textContent,
            paused: v.paused,
            time: v.currentTime,
        };
    });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitForHalt(page, n, count, {timeoutMs = 20000, also = async () => true} = {}) {
    let last;
    for (const until = Date.now() + timeoutMs; Date.now() < until; await sleep(100)) {
        last = await pageState(page);
        if (last.paused && last.counter === `${n} / ${count}` && await also(last)) break;
    }
    assert.equal(last.counter, `${n} / ${count}`, `slide ${n}: ${JSON.stringify(last)}`);
    assert.ok(last.paused, `slide ${n} paused: ${JSON.stringify(last)}`);
    await sleep(700);
    const later = await pageState(page);
    assert.equal(later.time, last.time, `still halted on slide ${n}`);
    return last;
}
