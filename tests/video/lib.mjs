// What the video tests in Node see of a video, through FFmpeg's own programs (never through
// the code under test), and of the video's page in Chromium.
//
//   probe(file) -> {container, codec, pixelFormat, width, height, duration, frames,
//                   packets: [{pts, key}] in presentation order, chapters: [{start, end, title}]}
//   boxes(file) -> the four-letter types of an MP4's top-level boxes, in file order
//   frameAt(file, seconds, width, height) -> {width, height, data: RGB} of the first frame
//                   that starts at `seconds` or later (within 2 ms), BT.709 limited range
//   lumaPsnr(a, b, skip) -> dB between two RGB pictures of one size, over their luma, leaving
//                   out the pixels for which skip(x, y) is true
//   pageState(page) -> what the page shows: counter, caption, spoken, paused, time
//   waitForHalt(page, n, count) -> waits until the page holds slide n of count, paused, and
//                   checks that it stays there; returns its state
// A page is Playwright's (Chromium) or Puppeteer's (Firefox): both evaluate alike.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';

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
        '-vf', 'scale=in_color_matrix=bt709:in_range=tv:flags=bicubic+accurate_rnd+full_chroma_int',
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
