// What a person meets in today's browsers, with nothing added by the test: the preview that
// `tevrano-convert --preview` opens (a stand-in for xdg-open hands what it is given, a private
// page that sends the browser on to the preview, to headless Chromium), and the folder made with --web-player served by a plain static server. In both
// the movie halts on slide 1 with its play button, and the first press on the button brings
// slide 2; the page of the conversion stays byte for byte as written. Each page is seen again
// in Chromium with its window on a private X server, without a graphics card: there its WebGL
// comes with a major performance caveat, which headless Chromium does not have, and Ruffle's
// notice about hardware acceleration would take the first press.
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {after, before, test} from 'node:test';
import {serveFolder} from './lib/player.js';
import {playsInChromium, tellingPoints} from './lib/slideshow.js';
import {startXvfb} from './lib/xvfb.js';
import {CONVERTER, FIXTURES, expectedPage, makeHome, readPicture, removeDir, tempDir} from '../cli/lib.mjs';

const STAGE = {width: 720, height: 540};
const MARGIN = 8;  // the written page's body margin

let home;
let out;
let bin;
let points;
let converter;  // the running tevrano-convert --preview
let previewUrl;
let openingPage;  // what the browser was given
let exited;
let xvfb;  // null without Xvfb: the headless runs only

function waitFor(check, what, timeoutMs = 120000) {
    return new Promise((resolve, reject) => {
        const start = Date.now();
        const tick = () => {
            const value = check();
            if (value) return resolve(value);
            if (Date.now() - start > timeoutMs) return reject(new Error(`no ${what} within ${timeoutMs} ms`));
            setTimeout(tick, 100);
        };
        tick();
    });
}

function status(url) {
    return new Promise((resolve) => {
        http.get(url, (res) => {
            res.resume();
            resolve(res.statusCode);
        }).on('error', (e) => resolve(e.code));
    });
}

// Each browser the pages are seen in: headless, and with a window where Xvfb is installed.
function browsers() {
    return xvfb ? [undefined, xvfb.display] : [undefined];
}

before(async () => {
    xvfb = await startXvfb();
    home = makeHome();
    out = tempDir();
    bin = tempDir('tevrano-bin-');
    const opened = path.join(bin, 'opened');
    // The stand-in notes the URL, and the temporary folder that a browser started there would
    // use.
    fs.writeFileSync(path.join(bin, 'xdg-open'),
        `#!/bin/sh\nprintf '%s\\n' "$TMPDIR" > '${opened}.tmpdir'\nprintf '%s\\n' "$*" >> '${opened}'\n`, {mode: 0o755});
    converter = spawn(CONVERTER, ['--web-player', '--preview', path.join(FIXTURES, 'SampleShow.ppt'), out], {
        env: {...home.env, PATH: `${bin}:${process.env.PATH}`},
        stdio: ['pipe', 'pipe', 'pipe'],
    });
    let stdout = '';
    let stderr = '';
    converter.stdout.on('data', (d) => { stdout += d; });
    converter.stderr.on('data', (d) => { stderr += d; });
    exited = new Promise((resolve) => converter.on('close', (code, signal) => resolve({code, signal, stdout, stderr})));
    converter.on('close', () => { converter.done = true; });
    openingPage = await waitFor(() => {
        if (converter.done) throw new Error(`tevrano-convert ended: ${stderr}`);
        return fs.existsSync(opened) && fs.readFileSync(opened, 'utf8').trim();
    }, 'page handed to the browser');
    // The browser gets a page of this user's own in the runtime folder, which holds the address
    // with its token; the token is on no command line.
    assert.equal(path.dirname(openingPage), home.runtime);
    assert.equal(fs.statSync(openingPage).mode & 0o777, 0o600);
    previewUrl = /content="0;url=([^"]+)"/.exec(fs.readFileSync(openingPage, 'utf8'))?.[1].replaceAll('&amp;', '&');
    assert.ok(previewUrl, 'the page names the preview');
    assert.ok(!openingPage.includes(new URL(previewUrl).pathname.split('/')[1]));
    assert.equal(fs.readFileSync(`${opened}.tmpdir`, 'utf8'), `${home.tmp}\n`, 'the browser gets the TMPDIR the converter got');
    assert.match(stdout, new RegExp(`^Preview: ${previewUrl.replace(/[.?*+^$[\]\\(){}|-]/g, '\\$&')}$`, 'm'));

    points = tellingPoints(readPicture(path.join(home.scriptDir, '1.jpg')), readPicture(path.join(home.scriptDir, '2.jpg')));
    assert.ok(points.length >= 300, `only ${points.length} points tell the slides apart`);
});

after(async () => {
    if (converter && !converter.done) converter.kill();
    await xvfb?.stop();
    removeDir(home.root);
    removeDir(out);
    removeDir(bin);
});

test('View the result: the preview plays the written page, which stays as written', async () => {
    const url = new URL(previewUrl);
    assert.equal(url.protocol, 'http:');
    assert.equal(url.hostname, '127.0.0.1');
    assert.match(url.pathname, /^\/[0-9a-f]{32}\/SampleShow\.htm$/);
    for (const display of browsers()) {
        await playsInChromium(pathToFileURL(openingPage).href, {
            size: {width: STAGE.width + 2 * MARGIN, height: STAGE.height + 2 * MARGIN},
            box: {x: MARGIN, y: MARGIN, ...STAGE}, points, shotDir: out, display,
        });
    }
    assert.deepEqual(fs.readFileSync(path.join(out, 'SampleShow.htm')), expectedPage());
    // Without the token nothing is served.
    assert.equal(await status(`${url.origin}/SampleShow.htm`), 404);

    // Enter ends the preview, and the server with it.
    converter.stdin.end('\n');
    const r = await exited;
    assert.equal(r.code, 0, r.stderr);
    assert.match(r.stderr, /served until you press Enter/);
    assert.equal(await status(previewUrl), 'ECONNREFUSED');
    assert.ok(!fs.existsSync(openingPage), 'the page went with the preview');
});

test('Publish: the web player folder plays from a plain web server', async () => {
    const names = fs.readdirSync(out).sort();
    assert.deepEqual(names, ['SampleShow.htm', 'SampleShow.player.htm', 'output.swf', 'ruffle']);
    assert.ok(fs.existsSync(path.join(out, 'ruffle', 'ruffle.js')));
    assert.ok(fs.existsSync(path.join(out, 'ruffle', 'LICENSE_MIT')));
    assert.ok(fs.existsSync(path.join(out, 'ruffle', 'LICENSE_APACHE')));
    const server = await serveFolder(out);
    try {
        // The page loads Ruffle from the folder beside it and fills the window.
        for (const display of browsers()) {
            await playsInChromium(`${server.url}/SampleShow.player.htm`,
                {size: STAGE, box: {x: 0, y: 0, ...STAGE}, points, shotDir: out, display});
        }
    } finally {
        await server.close();
    }
    assert.deepEqual(fs.readFileSync(path.join(out, 'SampleShow.htm')), expectedPage());
});
