// Helpers for running the slideshow script: filling the template the way the conversion
// does, making slide pictures, running PHP with the movie extension, pulling the script's
// functions out for driver scripts, and replaying a movie's display list.
//
// Paths come from the environment that CTest sets (see tests/script/CMakeLists.txt):
//   TEVRANO_TEMPLATE       the template, script/slideshow.php
//   TEVRANO_CONVERTCOLORS  the style file, script/convertcolors.php
//   TEVRANO_MING           the movie extension ming.so (only for tests that save movies)
//   TEVRANO_PHP            the interpreter (default: php on PATH)
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '..', '..');

export const templatePath =
    process.env.TEVRANO_TEMPLATE || path.join(repo, 'script', 'slideshow.php');
export const convertColorsPath =
    process.env.TEVRANO_CONVERTCOLORS || path.join(repo, 'script', 'convertcolors.php');
export const mingPath = process.env.TEVRANO_MING || '';
export const phpPath = process.env.TEVRANO_PHP || 'php';

export function readTemplate() {
    return fs.readFileSync(templatePath, 'utf8');
}

// A fresh temporary folder, removed when the process exits.
const made = [];
process.on('exit', () => {
    if (process.env.TEVRANO_KEEP_TEMP) return;
    for (const d of made) fs.rmSync(d, {recursive: true, force: true});
});
export function tempDir(prefix = 'tevrano-script-') {
    const d = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
    made.push(d);
    return d;
}

// Replaces the first occurrence of `slot`, in any letter case, as the conversion does.
export function replaceFirst(text, slot, value) {
    const at = text.toLowerCase().indexOf(slot.toLowerCase());
    if (at < 0) throw new Error(`slot ${slot} not found`);
    return text.slice(0, at) + value + text.slice(at + slot.length);
}

// The picture list for n slides: "1.jpg","2.jpg",...
export function pictureList(n) {
    return Array.from({length: n}, (_, i) => `"${i + 1}.jpg"`).join(',');
}

// The template filled for n slides and speed text `speed`, with CR LF line ends.
export function fillTemplate(n, speed, template = readTemplate()) {
    let text = replaceFirst(template, '$picpic', pictureList(n));
    text = replaceFirst(text, '$tlspeed', String(speed));
    return text.replace(/\n/g, '\r\n');
}

// Writes a 720 x 540 baseline JPEG of one solid colour, [r, g, b].
const jpegCache = new Map();
export function writeJpeg(file, rgb, {width = 720, height = 540} = {}) {
    const key = `${rgb.join(',')}:${width}x${height}`;
    let cached = jpegCache.get(key);
    if (!cached) {
        const dir = tempDir('tevrano-jpeg-');
        cached = path.join(dir, 'pic.jpg');
        const colour = '#' + rgb.map((v) => v.toString(16).padStart(2, '0')).join('');
        execFileSync('convert', ['-size', `${width}x${height}`, `xc:${colour}`, '-quality', '95',
            '-interlace', 'none', cached]);
        jpegCache.set(key, cached);
    }
    fs.copyFileSync(cached, file);
}

// Distinct slide colours, far from the background grey and the red play button.
export const SLIDE_COLOURS = [
    [40, 80, 220], [40, 200, 60], [230, 210, 40], [200, 60, 220], [40, 210, 210], [250, 150, 60],
];

// Puts n slide pictures and the style file into dir.
export function stageSlides(dir, n, colours = SLIDE_COLOURS) {
    for (let i = 0; i < n; i++) writeJpeg(path.join(dir, `${i + 1}.jpg`), colours[i % colours.length]);
    fs.copyFileSync(convertColorsPath, path.join(dir, 'convertcolors.php'));
}

// Runs a PHP script in its folder under strict reporting; with `ming`, loads the extension.
export function runPhp(dir, script, {ming = true, timeoutMs = 120000} = {}) {
    const args = ['-n', '-d', 'short_open_tag=1', '-d', 'error_reporting=E_ALL',
        '-d', 'display_errors=1', '-d', 'memory_limit=1G'];
    if (ming) {
        if (!mingPath || !fs.existsSync(mingPath)) {
            throw new Error(`the movie extension is missing (TEVRANO_MING=${mingPath || 'unset'})`);
        }
        args.push('-d', `extension=${path.resolve(mingPath)}`);
    }
    args.push(script);
    const r = spawnSync(phpPath, args, {cwd: dir, encoding: 'utf8', timeout: timeoutMs,
        env: {...process.env, HOME: dir, XDG_DATA_HOME: dir, XDG_CONFIG_HOME: dir}});
    if (r.error) throw r.error;
    return {status: r.status, stdout: r.stdout, stderr: r.stderr, output: r.stdout + r.stderr};
}

// Words in PHP's output that mean the script did not run cleanly.
export const PHP_COMPLAINT = /\b(Fatal error|Warning|Notice|Deprecated|Parse error|Uncaught)\b/;

// Fills the template for n slides at speed `speed`, runs it, and returns the movie's path.
// With `rate`, the movie plays at that many frames per second instead of the script's 31,
// which gives browser tests time to see a transition on a busy machine; everything the
// script does is counted in frames, so nothing else changes.
export function buildSlideshow(n, speed, {colours, rate} = {}) {
    const dir = tempDir();
    stageSlides(dir, n, colours);
    let script = fillTemplate(n, speed);
    if (rate !== undefined) {
        const line = '$movie->setRate(31);';
        if (script.split(line).length !== 2) throw new Error(`the script has no single ${line}`);
        script = script.replace(line, `$movie->setRate(${rate});`);
    }
    fs.writeFileSync(path.join(dir, 'output.php'), script);
    const run = runPhp(dir, 'output.php');
    const movie = path.join(dir, 'output.swf');
    if (run.status !== 0 || PHP_COMPLAINT.test(run.output) || !fs.existsSync(movie)) {
        throw new Error(`the slideshow script failed (status ${run.status}):\n${run.output}`);
    }
    return {dir, movie, run};
}

// The script's top-level functions, in order: [{name, text}]. A function runs from its
// "function name(" line to the first line that is a lone "}".
export function scriptFunctions(template = readTemplate()) {
    const out = [];
    const re = /^function\s+(\w+)\s*\(/gm;
    let m;
    while ((m = re.exec(template))) {
        const end = template.indexOf('\n}\n', m.index);
        if (end < 0) throw new Error(`function ${m[1]} has no end`);
        out.push({name: m[1], text: template.slice(m.index, end + 3)});
        re.lastIndex = end;
    }
    return out;
}

// A PHP script made of the template's generator, easing and drawing functions (not its
// driver) followed by `body`. With `movieHeader`, the header lines of the template
// (scale, version, movie) come first, so that `$movie` exists.
export function driverScript(body, {movieHeader = false, template = readTemplate()} = {}) {
    const functions = scriptFunctions(template)
        .filter((f) => f.name !== 'addPlayButton')
        .map((f) => f.text)
        .join('\n');
    let header = '';
    if (movieHeader) {
        const start = template.indexOf('Ming_setScale');
        const end = template.indexOf('setBackground', start);
        header = template.slice(start, template.indexOf('\n', end) + 1);
    }
    return `<?php\n${header}\n${functions}\n${body}\n`;
}

// Replays a timeline's place and remove records (frames as the harness's describeSwf gives them): list(frame) gives the display list at the
// end of that frame (1-based) as a Map depth -> {characterId, matrix, clipDepth, placedAt}.
export function displayLists(frames) {
    const lists = [];
    let current = new Map();
    for (const tags of frames) {
        current = new Map(current);
        for (const t of tags) {
            if (t.kind === 'RemoveObject') {
                current.delete(t.depth);
            } else if (t.kind === 'PlaceObject') {
                const old = current.get(t.depth);
                if (t.isUpdate && old) {
                    current.set(t.depth, {
                        ...old,
                        ...(t.characterId !== undefined ? {characterId: t.characterId} : {}),
                        ...(t.matrix ? {matrix: plainMatrixOf(t.matrix)} : {}),
                        ...(t.clipDepth !== undefined ? {clipDepth: t.clipDepth} : {}),
                    });
                } else {
                    current.set(t.depth, {
                        characterId: t.characterId,
                        matrix: plainMatrixOf(t.matrix),
                        clipDepth: t.clipDepth,
                        placedAt: lists.length + 1,
                    });
                }
            }
        }
        lists.push(current);
    }
    return (frame) => lists[frame - 1];
}

function fixedValue(v) {
    if (v === undefined || v === null || typeof v === 'number') return v;
    if (typeof v.epsilons === 'number') return v.epsilons / 65536;
    return Number(v.valueOf());
}

export function plainMatrixOf(m) {
    if (!m) return {scaleX: 1, scaleY: 1, rotateSkew0: 0, rotateSkew1: 0, translateX: 0, translateY: 0};
    if (typeof m.scaleX === 'number') return m;
    return {
        scaleX: fixedValue(m.scaleX),
        scaleY: fixedValue(m.scaleY),
        rotateSkew0: fixedValue(m.rotateSkew0),
        rotateSkew1: fixedValue(m.rotateSkew1),
        translateX: m.translateX,
        translateY: m.translateY,
    };
}

// True when the action bytes hold the given single-byte action code outside any data.
export function hasAction(bytes, code) {
    const b = Buffer.from(bytes);
    for (let i = 0; i < b.length;) {
        const op = b[i];
        if (op === code) return true;
        if (op === 0) return false;
        if (op >= 0x80) {
            i += 3 + b.readUInt16LE(i + 1);
        } else {
            i += 1;
        }
    }
    return false;
}
