// tevrano-convert --video on a fixture deck (TEVRANO_DECK): the video that comes beside the
// movie, read with ffprobe and ffmpeg, against the movie as the player plays it (play_frames,
// TEVRANO_PLAY_FRAMES) and the slide pictures of the export:
//   - H.264 in MP4, 4:2:0, the stage's size, its index before its frames;
//   - its length: every step of the movie up to its last halt at 31 a second, and each halt
//     held for --hold seconds; a chapter a slide, ending with its hold, titled by the slide;
//   - the frame at each hold is the slide's picture (with the play button), a key frame;
//   - a frame in the middle of every transition is the player's frame of that step;
//   - the poster is the first hold, and the page beside them plays it (SampleShow, in
//     Chromium, from disk): it halts on slide 1, goes on at Right and back at Left.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';
import {DECKS, FIXTURES, convert, makeHome, readPicture, removeDir, tempDir} from './lib.mjs';
import {boxes, frameAt, lumaPsnr, probe, waitForHalt} from '../video/lib.mjs';
import {launchBrowser} from '../browser/lib/player.js';
import {decodePng} from '../browser/lib/png.js';

const DECK = process.env.TEVRANO_DECK || 'SampleShow.ppt';
const PLAY_FRAMES = process.env.TEVRANO_PLAY_FRAMES;
const HOLD = 2;
const RATE = 31;
const TRANSITION = 50;  // the default speed: frames per transition
const STAGE = {width: 720, height: 540};
// The slides' titles as the office reads them: a title placeholder's text, else the first line
// of the slide's text (the outline of the office's PDF named such slides "Slide 2" or by the
// slide's own name).
const TITLES = {
    'SampleShow.ppt': ['Title of the first slide', 'This is the second slide'],
    'WithMaster.ppt': ['First page title', '2nd page subtitle'],
    '60003.ppt': [
        'СЪТРУДНИЧЕСТВО В ЮГОИЗТОЧНА ЕВРОПА',
        'Фондация Евро – Перспективи (ФЕП) е',
        'Основна цел на проекта:',
        'Методологичен подход & Инструменти Анализи – национални изследвания, идентифициране на “добри практи…',
        'ИНСТРУМЕНТИ & ФОНД ИНСТРУМЕНТИ – Разработване на финансови инструменти в подкрепа на иновативни прак…',
        'АГЕНЦИЯТА Създаване на Агенция за Иновации и Финансиране – концепция и приложението й, програми и ин…',
    ],
};

// The steps at which the player halts, and pictures of chosen steps.
function playMovie(movie, shotSteps, shots) {
    const args = [movie, '--hold', '0'];
    if (shotSteps.length) args.push('--shots', shots, '--at', shotSteps.join(','));
    const r = spawnSync(PLAY_FRAMES, args, {encoding: 'utf8', maxBuffer: 64 << 20});
    assert.equal(r.status, 0, r.stderr);
    return r.stdout.split('\n').filter((l) => / halted 1 /.test(l))
        .map((l) => Number(/^step (\d+)/.exec(l)[1]));
}

function pngPicture(file) {
    const png = decodePng(fs.readFileSync(file));
    const data = Buffer.alloc(png.width * png.height * 3);
    for (let i = 0; i < png.width * png.height; i++) png.data.copy(data, i * 3, i * 4, i * 4 + 3);
    return {width: png.width, height: png.height, data};
}

// The slide picture as the stage shows it: placed at (10, 10), cut by the stage's edges.
function onStage(picture) {
    const data = Buffer.alloc(STAGE.width * STAGE.height * 3);
    for (let y = 10; y < STAGE.height; y++) {
        picture.data.copy(data, (y * STAGE.width + 10) * 3, ((y - 10) * picture.width) * 3,
            ((y - 10) * picture.width + STAGE.width - 10) * 3);
    }
    return {...STAGE, data};
}

// Outside the slide: the stage's margin and the play button in the bottom right corner.
const notSlide = (x, y) => x < 10 || y < 10 || (x >= 636 && x < 676 && y >= 474 && y < 526);

test(`${DECK}: the video holds every slide, moves at the movie's rate and is the movie`, {timeout: 500_000}, async () => {
    assert.ok(PLAY_FRAMES, 'TEVRANO_PLAY_FRAMES names the player tool');
    const slides = DECKS[DECK];
    const home = makeHome();
    const out = tempDir();
    const shots = tempDir('tevrano-shots-');
    let browser;
    try {
        const r = await convert([path.join(FIXTURES, DECK), out, '--video', '--hold', String(HOLD)],
            {env: home.env});
        assert.equal(r.status, 0, r.stderr);
        const base = DECK.split('.')[0];
        const video = path.join(out, `${base}.mp4`);
        assert.match(r.stdout, new RegExp(`^Video: ${video}$`, 'm'));
        assert.match(r.stderr, new RegExp(`frame 1 of \\d+`));

        // The player's halts, and the middle of each slide's transition, its last frames
        // before the halt.
        let halts = playMovie(path.join(out, 'output.swf'), [], shots);
        assert.ok(halts.length >= slides, `${halts.length} halts for ${slides} slides`);
        halts = halts.slice(0, slides);
        const middles = halts.map((h) => h - TRANSITION / 2);
        playMovie(path.join(out, 'output.swf'), middles, shots);
        const timeOf = (step) => {
            const before = halts.filter((h) => h < step).length;
            return (step - before) / RATE + before * HOLD;
        };

        const v = probe(video);
        assert.equal(v.codec, 'h264');
        assert.equal(v.pixelFormat, 'yuv420p');
        assert.deepEqual([v.width, v.height], [STAGE.width, STAGE.height]);
        const top = boxes(video);
        assert.ok(top.indexOf('moov') >= 0 && top.indexOf('moov') < top.indexOf('mdat'), top.join(' '));
        assert.equal(v.frames, v.packets.length);
        const end = timeOf(halts.at(-1)) + HOLD;
        assert.ok(Math.abs(v.duration - end) < 0.002, `${v.duration} s, not ${end} s`);

        assert.equal(v.chapters.length, slides);
        for (let i = 0; i < slides; i++) {
            const holdStart = timeOf(halts[i]);
            assert.ok(Math.abs(v.chapters[i].end - (holdStart + HOLD)) < 0.002, `chapter ${i + 1}`);
            assert.ok(Math.abs(v.chapters[i].start - (i ? timeOf(halts[i - 1]) + HOLD : 0)) < 0.002);
            assert.ok(v.chapters[i].title, `chapter ${i + 1} has a title`);
            if (TITLES[DECK]) assert.equal(v.chapters[i].title, TITLES[DECK][i]);

            const held = v.packets.find((p) => Math.abs(p.pts - holdStart) < 1e-3);
            assert.ok(held && held.key, `a key frame at the hold of slide ${i + 1}`);
            const frame = frameAt(video, holdStart, STAGE.width, STAGE.height);
            const slide = onStage(readPicture(path.join(home.scriptDir, `${i + 1}.jpg`)));
            const psnr = lumaPsnr(frame, slide, notSlide);
            assert.ok(psnr > 30, `slide ${i + 1} held: ${psnr.toFixed(1)} dB`);
            if (i === 0) {
                const poster = readPicture(path.join(out, `${base}.poster.jpg`));
                assert.ok(lumaPsnr(poster, frame) > 30, 'the poster is the first hold');
            }

            // The transition: the frame on show at that step's time is the player's.
            const at = timeOf(middles[i]);
            const shown = v.packets.filter((p) => p.pts <= at + 1e-4).at(-1);
            const moving = frameAt(video, shown.pts, STAGE.width, STAGE.height);
            const player = pngPicture(path.join(shots, `step-${middles[i]}.png`));
            const match = lumaPsnr(moving, player);
            assert.ok(match > 32, `transition ${i + 1} at step ${middles[i]}: ${match.toFixed(1)} dB`);
        }

        const page = path.join(out, `${base}.video.htm`);
        assert.ok(fs.readFileSync(page, 'utf8').includes(`src="${base}.mp4"`));
        if (DECK === 'SampleShow.ppt') {
            browser = await launchBrowser({width: 800, height: 640});
            const tab = await browser.context.newPage();
            await tab.goto(pathToFileURL(page).href);
            await waitForHalt(tab, 1, 2);
            await tab.keyboard.press('ArrowRight');
            const two = await waitForHalt(tab, 2, 2);
            assert.equal(two.caption, TITLES[DECK][1]);
            await tab.keyboard.press('ArrowLeft');
            await waitForHalt(tab, 1, 2);
        }
    } finally {
        if (browser) await browser.close();
        removeDir(home.root);
        removeDir(out);
        removeDir(shots);
    }
});
