// Slides as the deck shows them: real conversions with tevrano-convert and LibreOffice,
// the pictures in the interpreter folder read back with ImageMagick. The decks in fixtures/
// are small .ppt files made from the .fodp beside them (make-ppt.sh).
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';
import {convert, flatDeck, makeHome, readPicture, removeDir, tempDir} from '../cli/lib.mjs';

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), 'fixtures');
const STAGE = [0x33, 0x33, 0x33];

// Converts `deck` with the given home; the run must succeed.
async function convertIn(home, deck) {
    const out = tempDir();
    try {
        const r = await convert([deck, out], {env: home.env});
        assert.equal(r.status, 0, r.stderr);
    } finally {
        removeDir(out);
    }
}

// Converts one fixture deck in a fresh home; the picture of its first slide, decoded.
async function firstPicture(name) {
    const home = makeHome();
    try {
        await convertIn(home, path.join(FIXTURES, name));
        return readPicture(path.join(home.scriptDir, '1.jpg'));
    } finally {
        removeDir(home.root);
    }
}

const near = (px, want, tolerance) => px.every((v, i) => Math.abs(v - want[i]) <= tolerance);

// The bounding box of the pixels for which `inside` holds.
function extent(picture, inside) {
    let left = Infinity, right = -1, top = Infinity, bottom = -1;
    for (let y = 0; y < picture.height; y++) {
        for (let x = 0; x < picture.width; x++) {
            if (!inside(picture.at(x, y))) continue;
            left = Math.min(left, x);
            right = Math.max(right, x);
            top = Math.min(top, y);
            bottom = Math.max(bottom, y);
        }
    }
    return {left, top, width: right - left + 1, height: bottom - top + 1};
}

// The rows, counted from the top, in which every pixel is the stage colour.
function stageRows(picture) {
    const rows = [];
    for (let y = 0; y < picture.height; y++) {
        let all = true;
        for (let x = 0; x < picture.width && all; x++) all = near(picture.at(x, y), STAGE, 8);
        if (all) rows.push(y);
    }
    return rows;
}

test('a 16:9 slide keeps its proportions between stage-coloured bars; a 4:3 slide fills the picture', async () => {
    const red = ([r, g, b]) => r > 160 && g < 100 && b < 100;
    const cases = [
        // deck, circle's diameter in pixels (8 cm of the page's width), stage rows above, below
        {deck: 'circle-16x9.ppt', diameter: 720 * 8 / 28, above: 67, below: 68},
        {deck: 'circle-4x3.ppt', diameter: 720 * 8 / 25.4, above: 0, below: 0},
    ];
    for (const c of cases) {
        const picture = await firstPicture(c.deck);
        assert.deepEqual([picture.width, picture.height], [720, 540], c.deck);
        const circle = extent(picture, red);
        assert.ok(Math.abs(circle.width - circle.height) <= 2, `${c.deck}: circle ${circle.width} x ${circle.height}`);
        assert.ok(Math.abs(circle.width - c.diameter) <= 3, `${c.deck}: circle ${circle.width} wide, not ${c.diameter}`);
        // Centred on the picture.
        assert.ok(Math.abs(circle.left + circle.width / 2 - 360) <= 2, `${c.deck}: circle at x ${circle.left}`);
        assert.ok(Math.abs(circle.top + circle.height / 2 - 270) <= 2, `${c.deck}: circle at y ${circle.top}`);
        // Whole rows of stage colour at the top and the bottom, and only there (a row or two
        // at a bar's edge is a blend of both), white slide between them and at its sides.
        const rows = stageRows(picture);
        const top = rows.filter((y) => y < 270);
        const bottom = rows.filter((y) => y >= 270);
        assert.ok(Math.abs(top.length - c.above) <= 1, `${c.deck}: ${top.length} stage rows above`);
        assert.ok(Math.abs(bottom.length - c.below) <= 1, `${c.deck}: ${bottom.length} stage rows below`);
        assert.deepEqual(top, [...top.keys()], `${c.deck}: the top bar is not one piece`);
        assert.deepEqual(bottom, bottom.map((_, i) => 540 - bottom.length + i), `${c.deck}: the bottom bar`);
        for (const y of [c.above + 2, 270, 537 - c.below]) {
            for (const x of [0, 719]) assert.ok(near(picture.at(x, y), [255, 255, 255], 8), `${c.deck}: ${x},${y} is ${picture.at(x, y)}`);
        }
    }
});

test('Chinese, Japanese and Korean characters are drawn, each one differently', async () => {
    // Four characters in 5 cm boxes 6 cm apart on a 25.4 cm wide page (fixtures/cjk.fodp).
    const picture = await firstPicture('cjk.ppt');
    const cm = 720 / 25.4;
    const box = {width: Math.round(5 * cm), height: Math.round(6 * cm), top: Math.round(6.5 * cm)};
    const ink = [0, 1, 2, 3].map((i) => {
        const left = Math.round((1.2 + 6 * i) * cm);
        const rows = [];
        for (let y = 0; y < box.height; y++) {
            const row = [];
            for (let x = 0; x < box.width; x++) row.push(picture.at(left + x, box.top + y)[0] < 128);
            rows.push(row);
        }
        return rows;
    });
    const inked = (g) => g.flat().filter(Boolean).length;
    // Pixels inked in one box and not in the other, at the best of small shifts (so that
    // boxes that differ by a fraction of a pixel in their placement still compare equal).
    const difference = (a, b) => {
        let best = Infinity;
        for (let dy = -3; dy <= 3; dy++) {
            for (let dx = -3; dx <= 3; dx++) {
                let n = 0;
                for (let y = 3; y < box.height - 3; y++) {
                    for (let x = 3; x < box.width - 3; x++) if (a[y][x] !== b[y + dy][x + dx]) n++;
                }
                best = Math.min(best, n);
            }
        }
        return best;
    };
    for (const [i, g] of ink.entries()) assert.ok(inked(g) > 500, `character ${i + 1} has ${inked(g)} inked pixels`);
    for (let i = 0; i < 4; i++) {
        for (let j = i + 1; j < 4; j++) {
            const d = difference(ink[i], ink[j]);
            const least = Math.min(inked(ink[i]), inked(ink[j])) / 3;
            assert.ok(d > least, `characters ${i + 1} and ${j + 1} differ in ${d} pixels only (of ${least} needed)`);
        }
    }
});

test('text in Calibri and Cambria is laid out in Carlito and Caladea', () => {
    // The office's PDF of the deck names the fonts that it laid the text out in.
    const work = tempDir();
    try {
        const r = spawnSync('soffice', [
            `-env:UserInstallation=file://${work}/profile`, '--headless', '--norestore',
            '--convert-to', 'pdf', '--outdir', work, path.join(FIXTURES, 'office-fonts.ppt'),
        ], {encoding: 'utf8', env: {...process.env, HOME: work}});
        assert.equal(r.status, 0, r.stderr);
        const fonts = spawnSync('pdffonts', [path.join(work, 'office-fonts.pdf')], {encoding: 'utf8'});
        assert.equal(fonts.status, 0, fonts.stderr);
        // "BAAAAA+Carlito  TrueType ...": the family after the subset tag.
        const names = fonts.stdout.split('\n').slice(2).filter(Boolean)
            .map((line) => line.split(/\s+/)[0].replace(/^[A-Z]{6}\+/, ''));
        assert.ok(names.some((n) => n.startsWith('Carlito')), `fonts used: ${names}`);
        assert.ok(names.some((n) => n.startsWith('Caladea')), `fonts used: ${names}`);
        assert.equal(names.length, 2, `fonts used: ${names}`);
    } finally {
        removeDir(work);
    }
});

// A flat OpenDocument presentation of `count` slides, each of its own grey, from `base` up.
function greyDeck(count, base) {
    const level = (i) => base + 3 * i;
    const slides = [];
    for (let i = 1; i <= count; i++) slides.push({colour: '#' + level(i).toString(16).padStart(2, '0').repeat(3)});
    return {grey: (i) => [level(i), level(i), level(i)], text: flatDeck(slides)};
}

test('a 30-slide conversion followed by a 2-slide one leaves the 2 pictures and the kit', async () => {
    const home = makeHome();
    const work = tempDir();
    try {
        const long = path.join(work, 'long.fodp');
        const short = path.join(work, 'short.fodp');
        fs.writeFileSync(long, greyDeck(30, 0x10).text);
        const two = greyDeck(2, 0xc0);
        fs.writeFileSync(short, two.text);
        await convertIn(home, long);
        const kit = fs.readdirSync(home.scriptDir).filter((n) => !/^[1-9][0-9]*\.jpg$/.test(n));
        assert.ok(kit.includes('ming.so') && kit.includes('convertcolors.php'), `kit: ${kit}`);
        assert.equal(fs.readdirSync(home.scriptDir).length, 30 + kit.length);
        // The user's own files there are not pictures of a slide and stay.
        const own = ['01.jpg', 'notes.jpg', 'slide.jpeg'];
        for (const name of own) fs.writeFileSync(path.join(home.scriptDir, name), name);
        await convertIn(home, short);
        assert.deepEqual(fs.readdirSync(home.scriptDir).sort(), ['1.jpg', '2.jpg', ...kit, ...own].sort());
        for (const i of [1, 2]) {
            const px = readPicture(path.join(home.scriptDir, `${i}.jpg`)).at(360, 270);
            assert.ok(near(px, two.grey(i), 6), `${i}.jpg is ${px}, not ${two.grey(i)}`);
        }
    } finally {
        removeDir(home.root);
        removeDir(work);
    }
});
