// The page that tevrano-convert writes, opened in Chromium with Ruffle added to it at load
// time the way its browser extension adds itself (the page file is not touched): slide 1 is
// revealed fully and the movie halts on it; a click on the play button brings slide 2.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {launchBrowser, serveFolder} from './lib/player.js';
import {tellingPoints, watchSlideshow, share} from './lib/slideshow.js';
import {FIXTURES, convert, expectedPage, makeHome, readPicture, removeDir, tempDir} from '../cli/lib.mjs';

const STAGE = {width: 720, height: 540};
// The page's body margin: with the viewport this much larger than the stage, the embedded
// player is exactly 720 x 540 and a stage pixel is a page pixel.
const MARGIN = 8;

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

        const one = readPicture(path.join(home.scriptDir, '1.jpg'));
        const two = readPicture(path.join(home.scriptDir, '2.jpg'));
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
        const show = watchSlideshow(page, {clip, points, shotDir: process.env.TEVRANO_FAILED_SHOTS || out});
        await show.waitForSlide('one');
        // Halted: a second later it still shows slide 1.
        await show.expectStill('one', 1000);

        // With its default renderer in a browser that draws without a graphics card (as here),
        // Ruffle lays a notice over the stage when the pointer first enters it, and the first
        // press closes the notice; a press on the picture does nothing in the movie itself.
        await page.mouse.click(MARGIN + 360, MARGIN + 400);
        await page.waitForTimeout(500);
        assert.ok(share(await show.stage(), points, 'one') > 0.97, 'a press beside the button changes nothing');

        await show.pressPlay();
        await show.waitForSlide('two');

        // The page file was served as written.
        assert.deepEqual(fs.readFileSync(pagePath), pageBytes);
    } finally {
        if (browser) await browser.close();
        if (server) await server.close();
        removeDir(home.root);
        removeDir(out);
    }
});
