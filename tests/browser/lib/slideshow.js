// Watching a converted slideshow play in a page: which slide the stage shows, judged at
// points where the two slide pictures differ clearly, and the halt with its play button.
//
//   tellingPoints(one, two) -> stage points that tell slide 1 from slide 2 (the two slide
//       pictures as readPicture() of tests/cli/lib.mjs gives them)
//   watchSlideshow(page, {clip, points, shotDir}) -> watcher:
//       stage()                  the stage as an image (a screenshot of `clip`)
//       waitForSlide(which)      waits until the slide ('one' or 'two') is fully shown and the
//                                stage has settled, and checks the halt: the play button and
//                                the background band beside the picture. Resolves to the image.
//       expectStill(which, ms)   after ms, the stage still shows that slide
//       pressPlay()              presses and releases the mouse on the play button
//   On a failed wait, the last stage is saved as failed.png in shotDir.
//   playsInChromium(url, {size, box, points, shotDir, display}) opens url in Chromium
//       (headless, or with its window on the X display `display`) with a viewport of `size`,
//       checks that Ruffle's player fills `box` (page pixels), and watches the slideshow:
//       slide 1 halts, stays, and the very first press on the play button brings slide 2.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {launchBrowser, near, pixelAt} from './player.js';
import {decodePng} from './png.js';

const TOL = 40;
const RED = [255, 0, 0];
const GREY = [0x33, 0x33, 0x33];
// The play button of the halt, in stage pixels.
export const PLAY_BUTTON = {x: 648, y: 500};

const rgbAt = (img, x, y) => {
    const i = (y * img.width + x) * 3;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
};

// Stage points where the two slides differ clearly and each picture is flat around the point,
// so that scaling and smoothing cannot blur the comparison. Picture (x, y) shows at stage
// (x + 10, y + 10); the play buttons' boxes are left out.
export function tellingPoints(one, two) {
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
export function share(img, points, which) {
    let hits = 0;
    for (const p of points) if (near(pixelAt(img, p.sx, p.sy), p[which], TOL)) hits++;
    return hits / points.length;
}

export function watchSlideshow(page, {clip, points, shotDir}) {
    const other = {one: 'two', two: 'one'};
    const stage = async () => decodePng(await page.screenshot({clip}));
    const poll = async (until, what, timeoutMs = 30000) => {
        const start = Date.now();
        for (;;) {
            const img = await stage();
            if (until(img)) return img;
            if (Date.now() - start > timeoutMs) {
                fs.writeFileSync(path.join(shotDir, 'failed.png'), await page.screenshot({clip}));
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
    return {
        stage,
        async waitForSlide(which) {
            await poll((img) => share(img, points, which) > 0.97, `slide ${which}`);
            const img = await still();
            assert.ok(share(img, points, which) > 0.97, `slide ${which} fully shown`);
            assert.ok(share(img, points, other[which]) < 0.1, `and not slide ${other[which]}`);
            assert.ok(near(pixelAt(img, PLAY_BUTTON.x, PLAY_BUTTON.y), RED, TOL), 'the play button at (640,480)');
            assert.ok(near(pixelAt(img, 4, 4), GREY, 16) && near(pixelAt(img, 4, 300), GREY, 16),
                'the background band beside the picture');
            return img;
        },
        async expectStill(which, ms) {
            await page.waitForTimeout(ms);
            const img = await stage();
            assert.ok(share(img, points, which) > 0.97, `still slide ${which} after ${ms} ms`);
        },
        async pressPlay() {
            await page.mouse.move(clip.x + PLAY_BUTTON.x, clip.y + PLAY_BUTTON.y);
            await page.waitForTimeout(100);
            await page.mouse.down();
            await page.waitForTimeout(100);
            await page.mouse.up();
        },
    };
}

export async function playsInChromium(url, {size, box, points, shotDir, display}) {
    const browser = await launchBrowser({...size, display});
    try {
        const page = browser.context.pages()[0] || (await browser.context.newPage());
        await page.goto(url);
        const player = await page.waitForSelector('ruffle-embed, ruffle-object', {timeout: 30000});
        const b = await player.boundingBox();
        assert.deepEqual([b.x, b.y, b.width, b.height], [box.x, box.y, box.width, box.height]);
        const show = watchSlideshow(page, {clip: box, points, shotDir});
        await show.waitForSlide('one');
        await show.expectStill('one', 1000);
        // The very first press on the page, on the play button.
        await show.pressPlay();
        await show.waitForSlide('two');
    } finally {
        await browser.close();
    }
}
