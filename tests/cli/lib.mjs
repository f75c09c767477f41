// Helpers of the converter's end-to-end tests: a private home per conversion, running
// tevrano-convert, the expected page and the movie's facts.
import crypto from 'node:crypto';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {spawn, spawnSync} from 'node:child_process';
import {fileURLToPath} from 'node:url';

export const CONVERTER = process.env.TEVRANO_CONVERT;
export const FIXTURES = process.env.TEVRANO_FIXTURES ||
    path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
export const BIN_DIR = CONVERTER ? path.dirname(CONVERTER) : '';

// Slide counts of the fixture decks.
export const DECKS = {
    'SampleShow.ppt': 2,
    'basic_test_ppt_file.ppt': 2,
    'WithMaster.ppt': 2,
    '42474-1.ppt': 2,
    '60003.ppt': 6,
    '37625.ppt': 29,
};

export function tempDir(prefix = 'tevrano-cli-') {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

export function removeDir(dir) {
    fs.rmSync(dir, {recursive: true, force: true});
}

// A fresh home with its data, config and runtime folders; `env` runs the converter in it.
export function makeHome() {
    const root = tempDir('tevrano-home-');
    const home = {
        root,
        data: path.join(root, 'data'),
        config: path.join(root, 'config'),
        runtime: path.join(root, 'runtime'),
        tmp: path.join(root, 'tmp'),
    };
    for (const d of [home.data, home.config, home.runtime, home.tmp]) fs.mkdirSync(d, {mode: 0o700});
    home.scriptDir = path.join(home.data, 'tevrano', 'php');
    home.env = {
        ...process.env,
        HOME: root,
        XDG_DATA_HOME: home.data,
        XDG_CONFIG_HOME: home.config,
        XDG_RUNTIME_DIR: home.runtime,
        TMPDIR: home.tmp,
    };
    return home;
}

// Runs a program; resolves to {status, signal, stdout, stderr}. `onStderr(stderr, child)` sees
// the error output as it comes; `watch(child, stderr)` is called every 20 ms while it runs;
// `stdin` is its standard input (none by default); `input`, when given, is written to it.
export function run(program, args, {env = process.env, cwd, onStderr, watch, stdin = 'ignore', input} = {}) {
    return new Promise((resolve, reject) => {
        const child = spawn(program, args, {env, cwd, stdio: [input === undefined ? stdin : 'pipe', 'pipe', 'pipe']});
        if (input !== undefined) child.stdin.end(input);
        let stdout = '';
        let stderr = '';
        child.stdout.on('data', (d) => { stdout += d; });
        child.stderr.on('data', (d) => {
            stderr += d;
            if (onStderr) onStderr(stderr, child);
        });
        const timer = watch && setInterval(() => watch(child, stderr), 20);
        child.on('error', reject);
        child.on('close', (status, signal) => {
            clearInterval(timer);
            resolve({status, signal, stdout, stderr});
        });
    });
}

// The running processes (zombies left out): {pid, ppid, name, cmdline}.
export function processes() {
    const found = [];
    for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
        try {
            const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
            const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
            const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
            if (fields[0] === 'Z') continue;
            const cmdline = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
            found.push({pid: Number(pid), ppid: Number(fields[1]), name, cmdline});
        } catch { /* gone meanwhile */ }
    }
    return found;
}

// The pipe name that an office started with this command line listens on: the one its
// private profile names, or undefined.
export function officePipeName(cmdline) {
    const url = /-env:UserInstallation=file:\/\/([^\0]+)/.exec(cmdline)?.[1];
    if (!url) return undefined;
    try {
        const settings = fs.readFileSync(
            `${decodeURIComponent(url)}/user/registrymodifications.xcu`, 'utf8');
        return /<value>pipe,name=([^;<]+);/.exec(settings)?.[1];
    } catch { return undefined; }
}

// The sockets in /tmp that the offices of converter `pid` made: their pipes', named for the
// converter, and their single-instance pipes', named for the profiles in `cmdlines` (the
// offices' command lines, taken while they ran).
export function officeSocketsOf(pid, cmdlines) {
    const uid = process.getuid();
    const instance = new Set(cmdlines.map((cmdline) => {
        const url = /-env:UserInstallation=([^\0]+)/.exec(cmdline)?.[1] ?? '';
        const digest = crypto.createHash('md5').update(Buffer.from(url, 'utf16le')).digest();
        return `OSL_PIPE_${uid}_SingleOfficeIPC_${[...digest].map((b) => b.toString(16)).join('')}`;
    }));
    return fs.readdirSync('/tmp').filter((n) =>
        n.startsWith(`OSL_PIPE_${uid}_tevrano-${uid}-${pid}-`) || instance.has(n)).sort();
}

// Running processes whose command line mentions `text`, with their parents.
export const processesMentioning = (text) => processes().filter((p) => p.cmdline.includes(text));

function isConverter(pid) {
    try { return path.basename(fs.readlinkSync(`/proc/${pid}/exe`)) === 'tevrano-convert'; } catch { return false; }
}

// Offices started for the home whose TMPDIR is `tmp` that no running converter owns: an
// office keeps its profile under TMPDIR, and while its converter runs it is its child.
export async function strayOffices(tmp) {
    let stray = [];
    for (let i = 0; i < 100; i++) {
        stray = processesMentioning(tmp).filter((p) => !isConverter(p.ppid));
        if (stray.length === 0) break;
        await new Promise((r) => setTimeout(r, 20));
    }
    return stray;
}

// Runs the converter; no office of it may outlive it.
export async function convert(args, options = {}) {
    const r = await run(CONVERTER, args, options);
    const tmp = options.env?.TMPDIR;
    if (tmp) {
        const stray = await strayOffices(tmp);
        if (stray.length) throw new Error(`an office outlived the converter: ${JSON.stringify(stray)}`);
    }
    return r;
}

// The message of a failed build, around the failure's description.
export const buildFailed = (description) =>
    `Find a error cause by:${description}, please send it to Velquist, thank you!`;

// The message on a line of the error output, then "cause: ..." on the next one.
export function assertMessage(stderr, message, causePattern) {
    const all = stderr.split('\n');
    const at = all.indexOf(message);
    assert.ok(at >= 0, `message "${message}" in:\n${stderr}`);
    assert.match(all[at + 1], /^cause: /, stderr);
    if (causePattern) assert.match(all[at + 1], causePattern);
}

// A flat OpenDocument presentation (LibreOffice opens it whatever its name ends in) whose
// slides are each filled with one colour: `slides` lists {colour: '#rrggbb', hidden}.
export function flatDeck(slides) {
    const styles = slides.map(({colour, hidden}, i) =>
        `<style:style style:name="dp${i + 1}" style:family="drawing-page"><style:drawing-page-properties` +
        `${hidden ? ' presentation:visibility="hidden"' : ''} draw:fill="solid" draw:fill-color="${colour}"/></style:style>`);
    const pages = slides.map((_, i) =>
        `<draw:page draw:name="s${i + 1}" draw:style-name="dp${i + 1}" draw:master-page-name="Default"/>`);
    return `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles>${styles.join('')}</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default"/></office:master-styles>
<office:body><office:presentation>${pages.join('')}</office:presentation></office:body>
</office:document>
`;
}

// The RGB pixels of a picture, decoded by ImageMagick: {width, height, data, at(x, y) -> [r, g, b]}.
export function readPicture(file) {
    const r = spawnSync('convert', [file, '-depth', '8', 'ppm:-'], {maxBuffer: 64 << 20});
    assert.equal(r.status, 0, String(r.stderr));
    const header = r.stdout.toString('latin1', 0, 64).match(/^P6\s+(\d+)\s+(\d+)\s+255\s/);
    assert.ok(header, `${file}: not a picture ImageMagick can read`);
    const width = Number(header[1]);
    const height = Number(header[2]);
    const data = r.stdout.subarray(header[0].length);
    const at = (x, y) => [...data.subarray((y * width + x) * 3, (y * width + x) * 3 + 3)];
    return {width, height, data, at};
}

// The player page, byte for byte.
export function expectedPage() {
    const ideographic = '\u3000\u3000';
    const lines = [
        '<html>',
        '<head>',
        '<meta http-equiv="Content-Type" content="; Text / html >"',
        '</head>',
        '<body>',
        '<center>',
        `<object${ideographic}classid="clsid:D27CDB6E-AE6D-11cf-96B8-444553540000" codebase="http://download.macromedia.com/pub/shockwave/cabs/Flash/swFlash.cab#3,0,0,0" width=100% height=100%>`,
        '<param name=SRC "value=output.swf">',
        '<embed src="output.swf" pluginspage="http://www.macromedia.com/shockwave/download/" type="application/x-shockwave-Flash" width=100% height=100%>',
        '</embed>',
        '</object>',
        '<body>',
        '</center>',
        '</html>',
    ];
    return Buffer.from(lines.map((l) => l + '\r\n').join(''), 'utf8');
}

// Frames of a slideshow of n slides at transition length t.
export function expectedFrames(n, t) {
    const passes = Math.ceil(n / 2);
    return 20 + passes * (32 + 2 * Math.ceil(t));
}

// The pixel size of a JPEG from its frame header.
export function jpegSize(bytes) {
    let i = 2;
    while (i + 9 < bytes.length) {
        if (bytes[i] !== 0xff) return null;
        const marker = bytes[i + 1];
        const len = bytes.readUInt16BE(i + 2);
        if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
            return {width: bytes.readUInt16BE(i + 7), height: bytes.readUInt16BE(i + 5), baseline: marker === 0xc0};
        }
        i += 2 + len;
    }
    return null;
}

// A quick walk over a movie's tags, independent of the program (swf-parser takes minutes
// over a movie of many pictures): the header, the main timeline's frames, and the size of
// every JPEG picture defined.
export function walkSwf(bytes) {
    const sig = bytes.toString('latin1', 0, 3);
    const version = bytes[3];
    let body;
    if (sig === 'CWS') body = zlib.inflateSync(bytes.subarray(8));
    else if (sig === 'FWS') body = bytes.subarray(8);
    else throw new Error(`not a movie: ${sig}`);
    const nbits = body[0] >> 3;
    const rectBytes = Math.ceil((5 + 4 * nbits) / 8);
    const readBits = (bitPos, n) => {
        let v = 0;
        for (let i = 0; i < n; i++) {
            const b = body[(bitPos + i) >> 3];
            v = (v << 1) | ((b >> (7 - ((bitPos + i) & 7))) & 1);
        }
        return v;
    };
    const xMax = readBits(5 + nbits, nbits);
    const yMax = readBits(5 + 3 * nbits, nbits);
    let p = rectBytes;
    const frameRate = body[p + 1] + body[p] / 256;
    const frameCount = body.readUInt16LE(p + 2);
    p += 4;
    let showFrames = 0;
    const pictures = [];
    while (p < body.length) {
        const code = body.readUInt16LE(p);
        const type = code >> 6;
        let len = code & 0x3f;
        p += 2;
        if (len === 0x3f) {
            len = body.readUInt32LE(p);
            p += 4;
        }
        const data = body.subarray(p, p + len);
        if (type === 1) showFrames++;
        if (type === 21 || type === 35) {
            // DefineBitsJPEG2/3: character id, [alpha offset,] JPEG data.
            const jpeg = data.subarray(type === 21 ? 2 : 6);
            let start = 0;
            // An erroneous header (FF D9 FF D8) may precede the picture.
            if (jpeg[0] === 0xff && jpeg[1] === 0xd9) start = 4;
            pictures.push(jpegSize(Buffer.from(jpeg.subarray(start))));
        }
        p += len;
        if (type === 0) break;
    }
    return {signature: sig, version, width: xMax / 20, height: yMax / 20, frameRate, frameCount, showFrames, pictures};
}
