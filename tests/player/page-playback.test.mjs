// The page that tevrano-convert writes, opened in Chromium with Ruffle added to it at load
// time the way its browser extension adds itself (the page file is not touched): slide 1 is
// revealed fully and the movie halts on it; a click on the play button brings slide 2.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {launchBrowser, near, pixelAt, serveFolder} from './lib/player.js';
import {decodePng} from './lib/png.js';
import {FIXTURES, convert, expectedPage, makeHome, removeDir, tempDir} from '../cli/lib.mjs';

const STAGE = {width: 720, height: 540};
// The page's body margin: with the viewport this much larger than the stage, the embedded
// player is exactly 720 x 540 and a stage pixel is a page pixel.
const MARGIN = 8;
const TOL = 40;

// A JPEG's pixels as RGB, decoded by ImageMagick (independent of the program).
function readJpeg(file) {
    const r = spawnSync('convert', [file, '-depth', '8', 'rgb:-'], {maxBuffer: 64 << 20});
    assert.equal(r.status, 0, String(r.stderr));
    return {width: 720, height: 540, data: r.stdout};
}

const rgbAt = (img, x, y) => {
    const i = (y * img.width + x) * 3;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
};

// Stage points where the two slides differ clearly and each picture is flat around the point,
// so that scaling and smoothing cannot blur the comparison. Picture (x, y) shows at stage
// (x + 10, y + 10); the play buttons' boxes are left out.
function tellingPoints(one, two) {
    const flat = (img, x, y) => {
        const c = rgbAt(img, x, y);
        for (let dy = -1; dy <= 1; dy++) {
            for (let dx = -1; dx <= 1; dx++) if (!near(rgbAt(img, x + dx, y + dy), c, 16)) return false;
        }
        return true;
    };
    const inButton = (sx, sy) => (sx >= 630 && sx <= 680 && sy >= 470 && sy <= 530) ||
        (sx >= 150 && sx <= 200 && sy >= 110 && sy <= 170);
    const points = [];
    for (let y = 1; y < 529; y++) {
        for (let x = 1; x < 709; x++) {
            const a = rgbAt(one, x, y);
            const b = rgbAt(two, x, y);
            const diff = Math.abs(a[0] - b[0]) + Math.abs(a[1] - b[1]) + Math.abs(a[2] - b[2]);
            if (diff > 150 && flat(one, x, y) && flat(two, x, y) && !inButton(x + 10, y + 10)) {
                points.push({sx: x + 10, sy: y + 10, one: a, two: b});
            }
        }
    }
    return points;
}

// The share of points at which the stage shows the given slide.
function share(img, points, which) {
    let hits = 0;
    for (const p of points) if (near(pixelAt(img, p.sx, p.sy), p[which], TOL)) hits++;
    return hits / points.length;
}

test('the written page plays the slideshow: slide 1 halts, a click brings slide 2', async () => {
    const home = makeHome();
    const out = tempDir();
    let browser;
    let server;
    try {
        const r = await convert([path.join(FIXTURES, 'SampleShow.ppt'), out], {env: home.env});
        assert.equal(r.status, 0, r.stderr);
        const pagePath = path.join(out, 'SampleShow.htm');
        const pageBytes = fs.readFileSync(pagePath);
        assert.deepEqual(pageBytes, expectedPage());

        const one = readJpeg(path.join(home.scriptDir, '1.jpg'));
        const two = readJpeg(path.join(home.scriptDir, '2.jpg'));
        const points = tellingPoints(one, two);
        assert.ok(points.length >= 300, `only ${points.length} points tell the slides apart`);

        server = await serveFolder(out);
        browser = await launchBrowser({width: STAGE.width + 2 * MARGIN, height: STAGE.height + 2 * MARGIN});
        const page = browser.context.pages()[0] || (await browser.context.newPage());
        await page.addInitScript(() => {
            window.RufflePlayer = {config: {autoplay: 'on', unmuteOverlay: 'hidden', splashScreen: false}};
            document.addEventListener('DOMContentLoaded', () => {
                const s = document.createElement('script');
                s.src = '/__ruffle/ruffle.js';
                document.head.appendChild(s);
            });
        });
        await page.goto(server.url + '/' + encodeURIComponent('SampleShow.htm'));
        const player = await page.waitForSelector('ruffle-embed, ruffle-object', {timeout: 30000});
        const box = await player.boundingBox();
        assert.deepEqual([box.x, box.y, box.width, box.height], [MARGIN, MARGIN, STAGE.width, STAGE.height]);

        const clip = {x: MARGIN, y: MARGIN, ...STAGE};
        const stage = async () => decodePng(await page.screenshot({clip}));
        const poll = async (until, what, timeoutMs = 30000) => {
            const start = Date.now();
            for (;;) {
                const img = await stage();
                if (until(img)) return img;
                if (Date.now() - start > timeoutMs) {
                    fs.writeFileSync(path.join(process.env.TEVRANO_FAILED_SHOTS || out, 'failed.png'), await page.screenshot({clip}));
                    throw new Error(`the stage never showed ${what}`);
                }
                await page.waitForTimeout(50);
            }
        };
        const still = async (stableMs = 800) => {
            let last = await page.screenshot({clip});
            let since = Date.now();
            const start = Date.now();
            while (Date.now() - since < stableMs) {
                await page.waitForTimeout(100);
                const shot = await page.screenshot({clip});
                if (!shot.equals(last)) {
                    last = shot;
                    since = Date.now();
                }
                if (Date.now() - start > 30000) throw new Error('the movie never settled');
            }
            return decodePng(last);
        };
        const RED = [255, 0, 0];
        const GREY = [0x33, 0x33, 0x33];

        await poll((img) => share(img, points, 'one') > 0.97, 'slide 1');
        let img = await still();
        assert.ok(share(img, points, 'one') > 0.97, 'slide 1 fully shown');
        assert.ok(share(img, points, 'two') < 0.1, 'and not slide 2');
        assert.ok(near(pixelAt(img, 648, 500), RED, TOL), 'the play button at (640,480)');
        assert.ok(near(pixelAt(img, 4, 4), GREY, 16) && near(pixelAt(img, 4, 300), GREY, 16),
            'the background band beside the picture');
        // Halted: a second later it still shows slide 1.
        await page.waitForTimeout(1000);
        img = await stage();
        assert.ok(share(img, points, 'one') > 0.97, 'still slide 1 after a second');

        // Ruffle's page player takes the first press on it as the user's gesture that lets it
        // start (its sound); a press on the picture does nothing in the movie itself.
        await page.mouse.click(MARGIN + 360, MARGIN + 400);
        await page.waitForTimeout(500);
        img = await stage();
        assert.ok(share(img, points, 'one') > 0.97, 'a press beside the button changes nothing');

        await page.mouse.move(MARGIN + 648, MARGIN + 500);
        await page.waitForTimeout(100);
        await page.mouse.down();
        await page.waitForTimeout(100);
        await page.mouse.up();
        await poll((im) => share(im, points, 'two') > 0.97, 'slide 2');
        img = await still();
        assert.ok(share(img, points, 'two') > 0.97, 'slide 2 fully shown');
        assert.ok(near(pixelAt(img, 648, 500), RED, TOL), 'the play button again');

        // The page file was served as written.
        assert.deepEqual(fs.readFileSync(pagePath), pageBytes);
    } finally {
        if (browser) await browser.close();
        if (server) await server.close();
        removeDir(home.root);
        removeDir(out);
    }
});
