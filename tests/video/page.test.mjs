// The video's page in headless Chromium, opened from disk (a file: address): it halts at
// every slide on the held frame, goes on at a key, a click or a tap, goes back one slide,
// names the slide beside its counter and to screen readers, goes full screen and back, and
// asks for nothing but its own files. Then the same page in Firefox, a second engine with
// decoders of its own: both videos play there, halt, go on and go back. The slideshow comes from make_show (MAKE_SHOW): one colour a slide, so that a pixel
// of the stage says which frame is on show.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {describe, test} from 'node:test';
import {launchFirefox} from '../browser/lib/firefox.js';
import {launchBrowser} from '../browser/lib/player.js';
import {decodePng} from '../browser/lib/png.js';
import {waitForHalt} from './lib.mjs';

const MAKE_SHOW = process.env.MAKE_SHOW;
const SLIDES = 4;
const HOLD = 2;

function makeShow(format) {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tevrano-video-page-'));
    const r = spawnSync(MAKE_SHOW, [dir, format, String(SLIDES), String(HOLD)], {encoding: 'utf8'});
    assert.equal(r.status, 0, r.stderr);
    const colours = r.stdout.trim().split('\n').map((line) => {
        const hex = line.split(' ')[1];
        return [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
    });
    return {dir, colours, page: path.join(dir, 'Show.video.htm')};
}

// The colour near the right edge of the picture, which the wipe reaches last (above the bar).
async function colourOnStage(page) {
    const {x, y} = await page.evaluate(() => {
        const box = document.getElementById('video').getBoundingClientRect();
        return {x: Math.round(box.left + box.width * 0.95), y: Math.round(box.top + box.height * 0.6)};
    });
    const shot = decodePng(Buffer.from(await page.screenshot({clip: {x, y, width: 1, height: 1}})));
    return [shot.data[0], shot.data[1], shot.data[2]];
}

function near(a, b, tolerance = 12) {
    return a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
}

// Waits until the page holds slide `n` (from 1) on its held frame: paused, the slide's colour
// on the stage and after a while still, the bar and the spoken line naming it, the time in
// the last HOLD seconds of its chapter.
async function expectHalt(page, show, n) {
    const want = show.colours[n - 1];
    const state = await waitForHalt(page, n, SLIDES, {also: async () => near(await colourOnStage(page), want)});
    const colour = await colourOnStage(page);
    assert.ok(near(colour, want), `slide ${n}'s colour ${colour}, not ${want}`);
    assert.equal(state.caption, `Title ${n}`);
    assert.equal(state.spoken, `Slide ${n} of ${SLIDES}: Title ${n}`);
    const end = 5 / 31 + n * (10 / 31 + HOLD);
    assert.ok(state.time >= end - HOLD - 0.002 && state.time < end, `time ${state.time} in the hold before ${end}`);
}

// What a viewer does, each with the slide it leads to from the one before: from the first
// slide on to the last, then back twice and on once. The space bar goes by its character,
// which both Playwright and Puppeteer take.
const STEPS = [['ArrowRight', 2], ['click', 3], [' ', 4], ['ArrowLeft', 3], ['PageUp', 2], ['PageDown', 3]];

async function walk(page, show, steps) {
    for (const [action, slide] of steps) {
        if (action === 'click') {
            await page.mouse.click(400, 250);
        } else {
            await page.keyboard.press(action);
        }
        await expectHalt(page, show, slide);
    }
}

async function openPage(show, options) {
    const browser = await launchBrowser(options);
    const page = await browser.context.newPage();
    const requests = [];
    page.on('request', (r) => requests.push(r.url()));
    await page.goto(pathToFileURL(show.page).href);
    return {browser, page, requests};
}

describe('the video page, opened from disk', {skip: !MAKE_SHOW && 'MAKE_SHOW is not set'}, () => {
    for (const format of ['mp4', 'webm']) {
        test(`${format}: halts at every slide, goes on at Right, a click, Space and PageDown, back at Left and PageUp`, async () => {
            const show = makeShow(format);
            const {browser, page, requests} = await openPage(show, {width: 800, height: 600});
            try {
                await expectHalt(page, show, 1);
                await walk(page, show, STEPS.slice(0, 3));
                // The last slide: going on stays there.
                await page.keyboard.press('Enter');
                await page.waitForTimeout(500);
                await expectHalt(page, show, 4);
                await walk(page, show, STEPS.slice(3));
                // Full screen, and back; the halt stays.
                // The button follows the fullscreenchange event, which comes a moment after the
                // document's fullscreenElement changes: wait for both.
                const fullScreenShown = (on) => page.waitForFunction((want) =>
                    (document.fullscreenElement === document.documentElement) === want &&
                    document.getElementById('fullscreen').getAttribute('aria-pressed') === String(want), on);
                await page.click('#fullscreen');
                await fullScreenShown(true);
                await page.click('#fullscreen');
                await fullScreenShown(false);
                await expectHalt(page, show, 3);

                const own = new Set(['Show.video.htm', `Show.${format}`, 'Show.poster.jpg'].map(
                    (name) => pathToFileURL(path.join(show.dir, name)).href));
                for (const url of requests) {
                    assert.ok(own.has(url) || url.startsWith('data:'), `the page asked for ${url}`);
                }
            } finally {
                await browser.close();
                fs.rmSync(show.dir, {recursive: true, force: true});
            }
        });
    }

    test('on a phone-sized screen a tap goes on, the video plays inline and fills the width', async () => {
        const show = makeShow('mp4');
        const {browser, page} = await openPage(show, {width: 390, height: 700, mobile: true});
        try {
            await expectHalt(page, show, 1);
            await page.touchscreen.tap(195, 300);
            await expectHalt(page, show, 2);
            const box = await page.evaluate(() => {
                const r = document.getElementById('video').getBoundingClientRect();
                return {width: r.width, height: r.height, fullscreen: !!document.fullscreenElement};
            });
            assert.equal(box.width, 390);
            assert.ok(box.height > 600 && box.height < 700, `the video above the bar: ${box.height}`);
            assert.equal(box.fullscreen, false);
        } finally {
            await browser.close();
            fs.rmSync(show.dir, {recursive: true, force: true});
        }
    });
});

describe('the video page in Firefox, opened from disk', {skip: !MAKE_SHOW && 'MAKE_SHOW is not set'}, () => {
    for (const format of ['mp4', 'webm']) {
        test(`${format}: plays, halts at every slide, goes on at Right, a click, Space and PageDown, back at Left and PageUp`, async () => {
            const show = makeShow(format);
            const firefox = await launchFirefox({width: 800, height: 600});
            try {
                const {page} = firefox;
                await page.goto(pathToFileURL(show.page).href);
                const error = await page.evaluate(() => document.getElementById('video').error?.code ?? null);
                assert.equal(error, null, `Firefox could not play the ${format} video`);
                await expectHalt(page, show, 1);
                await walk(page, show, STEPS);
            } finally {
                await firefox.close();
                fs.rmSync(show.dir, {recursive: true, force: true});
            }
        });
    }
});
