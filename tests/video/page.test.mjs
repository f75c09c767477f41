// The video's page in headless Chromium, opened from disk (a file: address): it halts at
// every slide on the held frame, goes on at a key, a click or a tap, goes back one slide,
// names the slide beside its counter and to screen readers, goes full screen and back, and
// asks for nothing but its own files. Then the same page in Firefox, a second engine with
// decoders of its own: both videos play there, halt, go on and go back. The slideshow comes from make_show (MAKE_SHOW): one colour a slide, so that a pixel
// of the stage says which frame is on show. Last, a video that is missing, empty or cut short,
// in both browsers: the page says so on the stage and takes no more steps. Between them, the
// slide list (its button, an item's click, Home and End), the page's own play button at a
// held slide's corner, a link area that opens in a new tab and the CC button's captions.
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
import {pageState, waitForHalt} from './lib.mjs';

const MAKE_SHOW = process.env.MAKE_SHOW;
const SLIDES = 4;
const HOLD = 2;

// How long the page waits after a halt before it looks for the held frame (HOLD_CHECK_MS),
// and, where it asks for the frame once more, before it looks again.
const HOLD_CHECK_MS = 4000;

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

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The page's message about its video: null while it is hidden.
function problem(page) {
    return page.evaluate(() => {
        const box = document.getElementById('problem');
        const r = box.getBoundingClientRect();
        const stage = document.getElementById('stage').getBoundingClientRect();
        if (getComputedStyle(box).display === 'none' || !r.width || !r.height) return null;
        return {
            text: document.getElementById('problem-text').textContent,
            inStage: r.left >= stage.left && r.right <= stage.right && r.top >= stage.top && r.bottom <= stage.bottom,
            buttonsOff: [...document.querySelectorAll('button')].every((b) => b.disabled),
        };
    });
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
                // A whole video draws no message, however long it stays on a halt.
                await sleep(2 * HOLD_CHECK_MS + 1000);
                assert.equal(await problem(page), null);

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

// Whether an element of the page is shown.
const shown = (page, selector) => page.evaluate((s) => {
    const e = document.querySelector(s);
    return !!e && getComputedStyle(e).display !== 'none' && e.getBoundingClientRect().width > 0;
}, selector);

// The slide list: opened by its button, an item's click goes to its slide and closes it; Home
// and End go to the first and last slide. For Playwright's and Puppeteer's pages alike.
async function useList(page, show) {
    assert.equal(await shown(page, '#slides'), false);
    await page.click('#list');
    assert.equal(await shown(page, '#slides'), true);
    assert.equal(await page.evaluate(() => document.getElementById('list').getAttribute('aria-expanded')), 'true');
    const items = await page.evaluate(() => [...document.querySelectorAll('#slides li[id] > a.go')].map((a) => a.textContent));
    assert.deepEqual(items, ['Title 1', 'Title 2', 'Title 3', 'Title 4']);
    await page.click('#slide-3 a.go');
    await expectHalt(page, show, 3);
    assert.equal(await shown(page, '#slides'), false);
    await page.keyboard.press('End');
    await expectHalt(page, show, 4);
    await page.keyboard.press('Home');
    await expectHalt(page, show, 1);
}

describe('the video page\'s slide list, links, captions and play button', {skip: !MAKE_SHOW && 'MAKE_SHOW is not set'}, () => {
    test('Chromium: the list goes to a slide, Home and End, the play button goes on, a link area opens in a new tab, CC shows the notes', async () => {
        const show = makeShow('mp4');
        const {browser, page} = await openPage(show, {width: 800, height: 600});
        try {
            await expectHalt(page, show, 1);
            await useList(page, show);
            // The page's own play button, at the held slide's lower-right corner, goes on.
            assert.equal(await shown(page, '#play'), true);
            const corner = await page.evaluate(() => {
                const b = document.getElementById('play').getBoundingClientRect();
                const v = document.getElementById('video').getBoundingClientRect();
                const scale = Math.min(v.width / 320, v.height / 240);
                return {right: (v.left + v.width / 2 + 160 * scale) - b.right, bottom: (v.top + v.height / 2 + 120 * scale) - b.bottom};
            });
            assert.ok(corner.right >= 0 && corner.right < 30 && corner.bottom >= 0 && corner.bottom < 30, JSON.stringify(corner));
            await page.click('#play');
            await expectHalt(page, show, 2);
            // Slide 2's link: an area over its top-left quarter while it is held, nothing else.
            const areas = await page.evaluate(() => [...document.querySelectorAll('#frame a.area')].map((a) => ({
                href: a.getAttribute('href'), target: a.target, rel: a.rel, slide: a.dataset.slide,
                shown: getComputedStyle(a).display !== 'none'})));
            assert.deepEqual(areas, [{href: 'https://example.org/two', target: '_blank', rel: 'noopener noreferrer', slide: '1', shown: true}]);
            assert.ok(await page.evaluate(() => !document.querySelector('a[href^="javascript:"]')));
            const area = await page.evaluate(() => {
                const r = document.querySelector('#frame a.area').getBoundingClientRect();
                return {x: r.left + r.width / 2, y: r.top + r.height / 2};
            });
            const [opened] = await Promise.all([
                browser.context.waitForEvent('page'),
                page.mouse.click(area.x, area.y),
            ]);
            assert.match(opened.url(), /^https:\/\/example\.org\/two|^about:blank|^chrome-error:/);
            await opened.close();
            await expectHalt(page, show, 2);  // the click opened the link and did not go on
            // CC: the notes as captions, on and off.
            const captions = () => page.evaluate(() => {
                const t = document.getElementById('captions').track;
                const cue = t.activeCues && t.activeCues[0];
                return {mode: t.mode, pressed: document.getElementById('cc').getAttribute('aria-pressed'), cue: cue ? cue.text : null};
            });
            assert.deepEqual(await captions(), {mode: 'hidden', pressed: 'false', cue: 'Notes of slide 2'});
            await page.click('#cc');
            assert.deepEqual(await captions(), {mode: 'showing', pressed: 'true', cue: 'Notes of slide 2'});
            await page.click('#cc');
            assert.equal((await captions()).mode, 'hidden');
            // The last slide has no play button.
            await page.keyboard.press('End');
            await expectHalt(page, show, 4);
            assert.equal(await shown(page, '#play'), false);
            assert.equal(await shown(page, '#frame a.area'), false);
        } finally {
            await browser.close();
            fs.rmSync(show.dir, {recursive: true, force: true});
        }
    });

    test('Firefox: the list goes to a slide, Home and End, the play button goes on', async () => {
        const show = makeShow('webm');
        const firefox = await launchFirefox({width: 800, height: 600});
        try {
            const {page} = firefox;
            await page.goto(pathToFileURL(show.page).href);
            await expectHalt(page, show, 1);
            await useList(page, show);
            await page.click('#play');
            await expectHalt(page, show, 2);
            await page.click('#cc');
            assert.equal(await page.evaluate(() => document.getElementById('captions').track.mode), 'showing');
        } finally {
            await firefox.close();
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
                await sleep(2 * HOLD_CHECK_MS + 1000);
                assert.equal(await problem(page), null);
            } finally {
                await firefox.close();
                fs.rmSync(show.dir, {recursive: true, force: true});
            }
        });
    }
});

// The file where the video's packet at `seconds` (or the first after it) begins: what a copy
// cut off there still holds.
function offsetOfPacketAt(file, seconds) {
    const r = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries', 'packet=pts_time,pos',
        '-of', 'csv=p=0', file], {encoding: 'utf8'});
    assert.equal(r.status, 0, r.stderr);
    const packets = r.stdout.trim().split('\n').map((line) => line.split(',').map(Number)).sort((a, b) => a[0] - b[0]);
    const packet = packets.find(([time]) => time >= seconds);
    assert.ok(packet, `a packet at ${seconds} s`);
    return packet[1];
}

// What is done to the video, and what the page says then. "cut" ends the file inside slide
// 3's transition, where it is cut short in half of it.
const DAMAGES = [
    ['missing', (video) => fs.rmSync(video),
        /^The video \u201cShow\.(mp4|webm)\u201d cannot be played: the file is missing or empty, /],
    ['empty', (video) => fs.truncateSync(video, 0),
        /^The video \u201cShow\.(mp4|webm)\u201d cannot be played: the file is missing or empty, /],
    ['cut short', (video) => fs.truncateSync(video, offsetOfPacketAt(video, 5 / 31 + 2 * (10 / 31 + HOLD) + 5 / 31)),
        /^The video \u201cShow\.(mp4|webm)\u201d (stops|breaks off) at 0:0[0-5] of 0:09: the file is cut short/],
];

// Goes on (Right) until the page speaks of its video, then checks that it says `expected` on
// the stage, that the buttons are off, and that neither a key nor a click takes a step.
async function expectProblem(page, expected) {
    let said = null;
    for (const until = Date.now() + 40000; !said && Date.now() < until;) {
        await page.keyboard.press('ArrowRight');
        await sleep(1500);
        said = await problem(page);
    }
    assert.ok(said, 'the page never said what is wrong with its video');
    assert.match(said.text, expected);
    assert.ok(said.inStage, 'the message lies on the stage');
    assert.ok(said.buttonsOff, 'the buttons are off');
    const before = await pageState(page);
    assert.ok(before.paused);
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowLeft');
    await page.mouse.click(400, 250);
    await sleep(1000);
    const after = await pageState(page);
    assert.equal(after.counter, before.counter);
    assert.equal(after.time, before.time);
    assert.ok(after.paused);
}

describe('a video that is missing, empty or cut short', {skip: !MAKE_SHOW && 'MAKE_SHOW is not set', concurrency: 3}, () => {
    for (const [damage, spoil, expected] of DAMAGES) {
        for (const format of ['mp4', 'webm']) {
            test(`${format} ${damage}: Chromium says so on the stage, the controls off`, async () => {
                const show = makeShow(format);
                spoil(path.join(show.dir, `Show.${format}`));
                const {browser, page} = await openPage(show, {width: 800, height: 600});
                try {
                    await expectProblem(page, expected);
                } finally {
                    await browser.close();
                    fs.rmSync(show.dir, {recursive: true, force: true});
                }
            });
            test(`${format} ${damage}: Firefox says so on the stage, the controls off`, async () => {
                const show = makeShow(format);
                spoil(path.join(show.dir, `Show.${format}`));
                const firefox = await launchFirefox({width: 800, height: 600});
                try {
                    await firefox.page.goto(pathToFileURL(show.page).href);
                    await expectProblem(firefox.page, expected);
                } finally {
                    await firefox.close();
                    fs.rmSync(show.dir, {recursive: true, force: true});
                }
            });
        }
    }
});
