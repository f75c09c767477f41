// tevrano-convert --video on a fixture deck (TEVRANO_DECK), or on a wide deck that the test
// writes (WIDE: 16:9, 16:10), at the size TEVRANO_VIDEO_SIZE (default 1080p): the video that
// comes beside the movie, read with ffprobe and ffmpeg, against the deck's PDF as LibreOffice writes it, drawn
// by pdftoppm at the video's size, and against the movie as the player plays it (play_frames,
// TEVRANO_PLAY_FRAMES):
//   - H.264 in MP4, 4:2:0, as high as asked in the slide's proportions (16:9 at 1080p is
//     1920 x 1080), its index before its frames;
//   - a chapter a slide, titled by the slide, ending with its hold (one key frame of --hold
//     seconds), starting where the one before ends;
//   - nothing still but the holds: frames that look the same last at most a quarter of a
//     second beside a hold (the movie's opening and its waits cut short);
//   - the frame at each hold is the slide's page drawn at the frame's size (38 dB or better
//     over the luma), edge to edge, with no play button drawn in its corner;
//   - a frame in the middle of every transition (of the first nine slides: every kind of mask
//     and two passes) is one of the player's frames of that transition, over the slide's area
//     of the stage;
//   - the poster is the first hold, and the page beside them plays it (SampleShow, in
//     Chromium, from disk): it halts on slide 1, goes on at Right and back at Left.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import {test} from 'node:test';
import {DECKS, FIXTURES, convert, makeHome, readPicture, removeDir, tempDir} from './lib.mjs';
import {boxes, drawnPage, frameAt, lumaPsnr, officePdf, pdfPageSize, probe, stills,
    waitForHalt} from '../video/lib.mjs';
import {launchBrowser} from '../browser/lib/player.js';
import {decodePng} from '../browser/lib/png.js';

const DECK = process.env.TEVRANO_DECK || 'SampleShow.ppt';
const SIZE = process.env.TEVRANO_VIDEO_SIZE;
// Decks of other proportions than the stage, written as flat ODF: a coloured bar along each
// edge, so that a band or a cut edge shows, and a title on each slide.
const WIDE = {
    'wide-16x9.fodp': {width: '28cm', height: '15.75cm'},
    'wide-16x10.fodp': {width: '28cm', height: '17.5cm'},
};
const WIDE_TITLES = ['A wide slide', 'The second wide slide'];
const PLAY_FRAMES = process.env.TEVRANO_PLAY_FRAMES;
const HOLD = 2;
const RATE = 31;
const TRANSITION = 50;  // the default speed: frames per transition
const STAGE = {width: 720, height: 540};
const PICTURE_AT = 10;  // where the script places every picture on the stage
// The longest still stretch beside a hold: a quarter of a second, and two steps of a
// transition's slow start that change too little to see at a quarter of the size.
const LONGEST_STILL = 0.25 + 2 / RATE;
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

function writeWideDeck(file, size) {
    const rect = (fill, x, y, w, h) => `<draw:rect draw:style-name="${fill}" svg:x="${x}" svg:y="${y}" svg:width="${w}" svg:height="${h}"/>`;
    const W = parseFloat(size.width);
    const H = parseFloat(size.height);
    const slide = (name, title, body) => `<draw:page draw:name="${name}" draw:master-page-name="Default" draw:style-name="dp1">
  ${rect('red', '0cm', '0cm', `${W}cm`, '0.8cm')}${rect('blue', `${W - 0.8}cm`, '0cm', '0.8cm', `${H}cm`)}
  ${rect('green', '0cm', `${H - 0.8}cm`, `${W}cm`, '0.8cm')}${rect('amber', '0cm', '0cm', '0.8cm', `${H}cm`)}
  <draw:frame presentation:style-name="pr1" presentation:class="title" svg:x="2cm" svg:y="1.5cm" svg:width="${W - 4}cm" svg:height="2.5cm"><draw:text-box><text:p>${title}</text:p></draw:text-box></draw:frame>
  <draw:frame presentation:style-name="pr1" presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="${W - 4}cm" svg:height="${H - 7}cm"><draw:text-box><text:p>${body}</text:p></draw:text-box></draw:frame>
</draw:page>`;
    const fill = (name, colour) => `<style:style style:name="${name}" style:family="graphic"><style:graphic-properties draw:fill="solid" draw:fill-color="${colour}" draw:stroke="none"/></style:style>`;
    fs.writeFileSync(file, `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:styles/>
<office:automatic-styles>
<style:page-layout style:name="PM1"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="${size.width}" fo:page-height="${size.height}" style:print-orientation="landscape"/></style:page-layout>
<style:style style:name="dp1" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#fdfcf4"/></style:style>
${fill('red', '#d62828')}${fill('blue', '#1d4ed8')}${fill('green', '#15803d')}${fill('amber', '#f59e0b')}
<style:style style:name="pr1" style:family="presentation"><style:graphic-properties draw:fill="none" draw:stroke="none"/><style:text-properties fo:font-size="28pt" fo:font-family="Liberation Sans"/></style:style>
</office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1" draw:style-name="dp1"/></office:master-styles>
<office:body><office:presentation>
${slide('one', WIDE_TITLES[0], 'Small print stays sharp: 0123456789 abcdefghijklmnopqrstuvwxyz')}
${slide('two', WIDE_TITLES[1], 'Edge to edge, no band, no cut: the bars along every side show whole.')}
</office:presentation></office:body></office:document>
`);
}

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

// The picture at half its size, each pixel the mean of four.
function halved(picture) {
    const width = picture.width >> 1;
    const height = picture.height >> 1;
    const data = Buffer.alloc(width * height * 3);
    const d = picture.data;
    for (let y = 0; y < height; y++) {
        for (let x = 0; x < width; x++) {
            for (let c = 0; c < 3; c++) {
                const at = (yy, xx) => d[(yy * picture.width + xx) * 3 + c];
                data[(y * width + x) * 3 + c] = (at(2 * y, 2 * x) + at(2 * y, 2 * x + 1) +
                    at(2 * y + 1, 2 * x) + at(2 * y + 1, 2 * x + 1) + 2) >> 2;
            }
        }
    }
    return {width, height, data};
}

// Where a page lands in a 720 x 540 picture: the largest rectangle of its proportions,
// centred; one within half a pixel of the picture's proportions fills it.
export function fitInPicture(page) {
    const {width: W, height: H} = STAGE;
    if (Math.abs(W * page.height / page.width - H) < 0.5) return {x: 0, y: 0, width: W, height: H};
    if (page.width / page.height > W / H) {
        const height = Math.round(W * page.height / page.width);
        return {x: 0, y: Math.floor((H - height) / 2), width: W, height};
    }
    const width = Math.round(H * page.width / page.height);
    return {x: Math.floor((W - width) / 2), y: 0, width, height: H};
}

// The player's frame over the slide's area of the stage, as far as the stage shows it.
function slideArea(shot, fit) {
    const x0 = PICTURE_AT + fit.x;
    const y0 = PICTURE_AT + fit.y;
    const width = Math.min(fit.width, STAGE.width - x0);
    const height = Math.min(fit.height, STAGE.height - y0);
    const data = Buffer.alloc(fit.width * fit.height * 3);
    for (let y = 0; y < height; y++) {
        shot.data.copy(data, y * fit.width * 3, ((y0 + y) * STAGE.width + x0) * 3,
            ((y0 + y) * STAGE.width + x0 + width) * 3);
    }
    return {picture: {width: fit.width, height: fit.height, data}, width, height};
}

// The movie's play buttons (30 x 40 at (640, 480) and (160, 120) of the stage), which the
// player draws and the video does not, with a margin, in slide pixels.
const BUTTONS = [[640, 480], [160, 120]].map(([x, y]) => ({x: x - PICTURE_AT - 4, y: y - PICTURE_AT - 4, width: 38, height: 48}));
const within = (x, y, box) => x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;

test(`${DECK}: the video is the slides at ${SIZE || '1080p'}, holds each one sharp, moves as the movie and is never still but at a hold`, {timeout: 500_000}, async () => {
    assert.ok(PLAY_FRAMES, 'TEVRANO_PLAY_FRAMES names the player tool');
    const home = makeHome();
    const out = tempDir();
    const shots = tempDir('tevrano-shots-');
    const office = tempDir('tevrano-pdf-');
    const slides = WIDE[DECK] ? WIDE_TITLES.length : DECKS[DECK];
    const titles = WIDE[DECK] ? WIDE_TITLES : TITLES[DECK];
    const deck = WIDE[DECK] ? path.join(office, DECK) : path.join(FIXTURES, DECK);
    if (WIDE[DECK]) writeWideDeck(deck, WIDE[DECK]);
    let browser;
    try {
        const args = [deck, out, '--video', '--hold', String(HOLD)];
        if (SIZE) args.push('--video-size', SIZE);
        const [r, pdf] = await Promise.all([
            convert(args, {env: home.env}),
            Promise.resolve().then(() => officePdf(deck, office)),
        ]);
        assert.equal(r.status, 0, r.stderr);
        const base = DECK.split('.')[0];
        const video = path.join(out, `${base}.mp4`);
        assert.match(r.stdout, new RegExp(`^Video: ${video}$`, 'm'));
        assert.match(r.stderr, new RegExp(`frame 1 of \\d+`));
        // The PDFs kept for the video are gone with the run.
        assert.deepEqual(fs.readdirSync(home.tmp), []);

        const page = pdfPageSize(pdf);
        const height = SIZE ? Number.parseInt(SIZE, 10) : 1080;
        const width = 2 * Math.round(height * page.width / page.height / 2);
        const v = probe(video);
        assert.equal(v.codec, 'h264');
        assert.equal(v.pixelFormat, 'yuv420p');
        assert.deepEqual([v.width, v.height], [width, height]);
        const top = boxes(video);
        assert.ok(top.indexOf('moov') >= 0 && top.indexOf('moov') < top.indexOf('mdat'), top.join(' '));
        assert.equal(v.frames, v.packets.length);
        const frames = v.packets.map((p, i) => ({...p, end: i + 1 < v.packets.length ? v.packets[i + 1].pts : v.duration}));

        // The holds: a frame of HOLD seconds for each slide, nothing else that long.
        const holds = frames.filter((f) => f.end - f.pts > HOLD - 0.002);
        assert.equal(holds.length, slides, holds.map((f) => f.pts).join(' '));
        assert.ok(holds.every((f) => Math.abs(f.end - f.pts - HOLD) < 0.002 && f.key));
        assert.ok(Math.abs(holds.at(-1).end - v.duration) < 0.002, 'the video ends with the last hold');
        // Frames that look the same: beside each hold at most a quarter of a second (two
        // slides that look alike are one run with both holds).
        for (const run of stills(video, frames)) {
            const held = run.frames.map((i) => frames[i]).filter((f) => f.end - f.pts > HOLD - 0.002);
            const edges = [run.start, ...held.flatMap((f) => [f.pts, f.end]), run.end];
            for (let k = 0; k < edges.length; k += 2) {
                assert.ok(edges[k + 1] - edges[k] <= LONGEST_STILL,
                    `still from ${edges[k]} s to ${edges[k + 1]} s (a run from ${run.start} s to ${run.end} s)`);
            }
        }

        // The player's halts, and every step of the transitions before them.
        let halts = playMovie(path.join(out, 'output.swf'), [], shots);
        assert.ok(halts.length >= slides, `${halts.length} halts for ${slides} slides`);
        halts = halts.slice(0, slides);
        const checked = Math.min(slides, 9);
        const transition = (i) => Array.from({length: TRANSITION + 3}, (_, k) => halts[i] - TRANSITION - 2 + k);
        playMovie(path.join(out, 'output.swf'),
            Array.from({length: checked}, (_, i) => transition(i)).flat(), shots);
        const fit = fitInPicture(page);

        assert.equal(v.chapters.length, slides);
        for (let i = 0; i < slides; i++) {
            const hold = holds[i];
            assert.ok(Math.abs(v.chapters[i].end - hold.end) < 0.002, `chapter ${i + 1}`);
            assert.ok(Math.abs(v.chapters[i].start - (i ? holds[i - 1].end : 0)) < 0.002);
            assert.ok(v.chapters[i].title, `chapter ${i + 1} has a title`);
            if (titles) assert.equal(v.chapters[i].title, titles[i]);

            // The hold is the page drawn at the frame's size (over the luma: the video's
            // colour is half size, and that alone keeps colourful slides under 39 dB in RGB),
            // all of it, and its edges and the corner where the movie has its play button
            // each on their own.
            const frame = frameAt(video, hold.pts, width, height);
            const drawn = drawnPage(pdf, i + 1, width, height);
            const whole = lumaPsnr(frame, drawn);
            assert.ok(whole >= 38, `slide ${i + 1} held: ${whole.toFixed(1)} dB`);
            const band = Math.round(height / 20);
            for (const [where, box] of Object.entries({
                top: {x: 0, y: 0, width, height: band},
                bottom: {x: 0, y: height - band, width, height: band},
                left: {x: 0, y: 0, width: band, height},
                right: {x: width - band, y: 0, width: band, height},
                corner: {x: Math.round(width * 0.85), y: Math.round(height * 0.85), width: Math.round(width * 0.1), height: Math.round(height * 0.1)},
            })) {
                const part = lumaPsnr(frame, drawn, (x, y) => !within(x, y, box));
                // (A band of the stage's colour, or a bar cut off, is under 20 dB; the bars'
                // sharp colour edges lose some to the video's half-size colour.)
                assert.ok(part >= 25, `slide ${i + 1} held, ${where}: ${part.toFixed(1)} dB`);
            }
            if (i === 0) {
                const poster = readPicture(path.join(out, `${base}.poster.jpg`));
                assert.ok(lumaPsnr(poster, frame) > 36, 'the poster is the first hold');
            }

            // The transition: the frame in the middle of the moving ones before the hold is one
            // of the player's frames of it, over the slide's area (but for the play buttons,
            // which the video leaves out).
            if (i >= checked) continue;
            const moving = frames.filter((f) => f.pts >= (i ? holds[i - 1].end : 0) &&
                f.pts < hold.pts && f.end - f.pts < 1.5 / RATE);
            if (moving.length === 0 && i > 0) {
                // A slide that looks as the one before: its transition shows nothing.
                const before = frameAt(video, holds[i - 1].pts, width, height);
                assert.ok(lumaPsnr(before, frame) > 40, `slide ${i + 1} is still but not as slide ${i}`);
                continue;
            }
            // (Steps that only uncover what the slide before showed there too are still.)
            assert.ok(moving.length >= 3, `slide ${i + 1}: ${moving.length} moving frames`);
            // At half the stage's scale, where the movie's 720-pixel pictures and the pages
            // drawn for the frame differ less than the player's steps do.
            const middle = moving[Math.floor(moving.length / 2)];
            const half = {width: fit.width >> 1, height: fit.height >> 1};
            const shown = frameAt(video, middle.pts, half.width, half.height);
            const skip = (area) => (x, y) => 2 * x + 1 >= area.width || 2 * y + 1 >= area.height ||
                BUTTONS.some((b) => within(2 * x + fit.x, 2 * y + fit.y, b) || within(2 * x + 1 + fit.x, 2 * y + 1 + fit.y, b));
            let best = 0;
            for (const step of transition(i)) {
                const player = slideArea(pngPicture(path.join(shots, `step-${step}.png`)), fit);
                best = Math.max(best, lumaPsnr(shown, halved(player.picture), skip(player)));
            }
            assert.ok(best > 25, `transition ${i + 1} at ${middle.pts} s: ${best.toFixed(1)} dB`);
        }

        const videoPage = path.join(out, `${base}.video.htm`);
        const text = fs.readFileSync(videoPage, 'utf8');
        assert.ok(text.includes(`src="${base}.mp4"`));
        assert.ok(text.includes(`<meta property="og:image:width" content="${width}">`), 'the preview is the frame\'s size');
        assert.ok(text.includes(`<meta property="og:image:height" content="${height}">`));
        // The frame is the slide: the page lays its link areas and its play button over all of it.
        assert.ok(text.includes('var AREA = [0, 0, 1, 1];'), 'the slide fills the frame');
        if (DECK === 'SampleShow.ppt') {
            browser = await launchBrowser({width: 800, height: 640});
            const tab = await browser.context.newPage();
            await tab.goto(pathToFileURL(videoPage).href);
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
        removeDir(office);
    }
});
