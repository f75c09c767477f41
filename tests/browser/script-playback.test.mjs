// Plays slideshow movies made by the slideshow script in Ruffle and looks at the stage:
// the first halt, the reveal of the second slide after a click, and the shapes of the
// circle, wedge and star masks while they grow.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {openMovie, near, pixelAt} from './lib/player.js';
import {
    PHP_COMPLAINT, SLIDE_COLOURS, buildSlideshow, driverScript, runPhp, stageSlides, tempDir,
} from '../script/lib.mjs';

const GREY = [0x33, 0x33, 0x33];
const RED = [255, 0, 0];
const TOL = 40;

async function pollPixels(session, until, {timeoutMs = 30000, intervalMs = 50} = {}) {
    const start = Date.now();
    for (;;) {
        const img = await session.pixels();
        if (until(img)) return img;
        if (Date.now() - start > timeoutMs) {
            const shot = path.join(tempDir(), 'last.png');
            fs.writeFileSync(shot, await session.screenshot());
            throw new Error(`the stage never showed what was expected (last stage: ${shot}, ` +
                'kept with TEVRANO_KEEP_TEMP=1)');
        }
        await session.page.waitForTimeout(intervalMs);
    }
}

// Points over the picture's visible part, (10,10) to the stage's edges, leaving out the
// play buttons' boxes.
function picturePoints(step = 20) {
    const out = [];
    const inButton = (x, y) => (x >= 636 && x <= 674 && y >= 476 && y <= 524);
    for (let y = 12; y < 540; y += step) {
        for (let x = 12; x < 720; x += step) if (!inButton(x, y)) out.push([x, y]);
    }
    return out;
}

const shows = (img, colour, points) => points.every(([x, y]) => near(pixelAt(img, x, y), colour, TOL));

test('three slides: the first slide halts fully shown, a click reveals the second over it', async () => {
    const [c1, c2] = SLIDE_COLOURS;
    const {movie} = buildSlideshow(3, '50', {rate: 12});
    const session = await openMovie(movie);
    try {
        const points = picturePoints();
        // The first halt: slide 1 over the whole picture area with the play button.
        let img = await pollPixels(session, (im) => shows(im, c1, points) && near(pixelAt(im, 648, 500), RED, TOL));
        await session.waitForStill({stableMs: 600});
        img = await session.pixels();
        assert.ok(shows(img, c1, points), 'slide 1 fully shown');
        assert.ok(near(pixelAt(img, 648, 500), RED, TOL), 'play button at (640,480)');
        assert.ok(near(pixelAt(img, 645, 482), c1, TOL) && near(pixelAt(img, 668, 515), c1, TOL),
            'the button is a triangle, not a box');
        for (const [x, y] of [[4, 4], [4, 300], [300, 4]]) {
            assert.ok(near(pixelAt(img, x, y), GREY, 12), `background band at (${x},${y})`);
        }

        // Click: after the gap the right-to-left wipe reveals slide 2 over slide 1.
        await session.click(648, 500);
        const rows = [30, 270, 520];
        const boundary = (im, y) => {
            // The first column from the left that shows slide 2, or 720.
            for (let x = 12; x < 720; x += 2) if (near(pixelAt(im, x, y), c2, TOL)) return x;
            return 720;
        };
        let halfway = null;
        img = await pollPixels(session, (im) => {
            const b = rows.map((y) => boundary(im, y));
            if (!halfway && b[1] > 150 && b[1] < 570) halfway = {im, b};
            return shows(im, c2, points);
        });
        assert.ok(halfway, 'the stage showed the wipe part of the way');
        const {im, b} = halfway;
        assert.ok(Math.max(...b) - Math.min(...b) <= 4, `a full-height band: boundaries ${b}`);
        for (const y of rows) {
            assert.ok(near(pixelAt(im, Math.max(12, b[1] - 20), y), c1, TOL), 'slide 1 left of the band');
            assert.ok(near(pixelAt(im, Math.min(717, b[1] + 20), y), c2, TOL), 'slide 2 in the band');
        }
        await session.waitForStill({stableMs: 600});
        img = await session.pixels();
        assert.ok(shows(img, c2, points), 'slide 2 fully shown');
        assert.ok(near(pixelAt(img, 648, 500), RED, TOL), 'the play button revealed with slide 2');
        assert.ok(near(pixelAt(img, 166, 140), c2, TOL), 'the button at (160,120) lies beneath slide 2');
    } finally {
        await session.close();
    }
});

// A movie that shows one picture through one mask of the script, T = 90 so that the
// transition lasts almost three seconds.
function maskMovie(generator, colour) {
    const dir = tempDir();
    stageSlides(dir, 1, [colour]);
    fs.writeFileSync(path.join(dir, 'mask.php'), driverScript(`
        $picture = new SWFSprite();
        $picture->add(new SWFBitmap(fopen("./1.jpg", "rb")));
        $picture->nextframe();
        // A slow rate leaves time for several pictures of every stage of the growth,
        // even on a busy machine; the generator counts frames, not seconds.
        $movie->setRate(12);
        $mask = ${generator}(90);
        for ($k = 0; $k < 10; $k++) {
            $movie->nextframe();
        }
        $item = $movie->add($mask);
        $item->moveto(10, 10);
        $item->setMaskLevel(16000);
        $item = $movie->add($picture);
        $item->moveto(10, 10);
        $movie->add(new SWFAction("stop();"));
        $movie->nextframe();
        $movie->save("mask.swf", 9);`, {movieHeader: true}));
    const run = runPhp(dir, 'mask.php');
    assert.equal(run.status, 0, run.output);
    assert.doesNotMatch(run.output, PHP_COMPLAINT);
    return path.join(dir, 'mask.swf');
}

// Collects stage pictures while the mask grows, until it has stood still for a while.
async function watch(movie) {
    const session = await openMovie(movie);
    const shots = [];
    try {
        const start = Date.now();
        let last = null;
        let still = 0;
        // The lead-in and the growth last 98 frames at 12 per second: watch at least that
        // long before a still stage may end the watch.
        while (Date.now() - start < 30000 && (still < 8 || Date.now() - start < 8500)) {
            const png = await session.screenshot();
            if (last && png.equals(last)) still++;
            else still = 0;
            last = png;
            shots.push(png);
        }
    } finally {
        await session.close();
    }
    const {decodePng} = await import('./lib/png.js');
    return shots.map(decodePng);
}

const CX = 370;
const CY = 280;

// The revealed part on a grid of `step` pixels over the picture.
function revealedGrid(img, colour, step = 4) {
    const pts = [];
    for (let y = 12; y < 540; y += step) {
        for (let x = 12; x < 720; x += step) pts.push([x, y, near(pixelAt(img, x, y), colour, TOL)]);
    }
    return pts;
}

function rayExtent(img, colour, angleDeg) {
    const a = (angleDeg * Math.PI) / 180;
    let r = 0;
    for (; r < 400; r++) {
        const x = CX + r * Math.cos(a);
        const y = CY - r * Math.sin(a);
        if (x < 10 || y < 10 || x >= 720 || y >= 540) break;
        if (!near(pixelAt(img, x, y), colour, TOL)) break;
    }
    return r;
}

test('the circle mask is a disc around the centre while it grows', async () => {
    const colour = SLIDE_COLOURS[1];
    const shots = await watch(maskMovie('masktweencircle', colour));
    let checked = 0;
    for (const img of shots) {
        const grid = revealedGrid(img, colour);
        const inside = grid.filter((p) => p[2]);
        if (inside.length === 0) continue;
        const r = Math.sqrt((inside.length * 16) / Math.PI);
        if (r < 40 || r > 240) continue;
        checked++;
        const mx = inside.reduce((s, p) => s + p[0], 0) / inside.length;
        const my = inside.reduce((s, p) => s + p[1], 0) / inside.length;
        assert.ok(Math.hypot(mx - CX, my - CY) <= 4, `disc centred at (${mx}, ${my})`);
        const wrong = grid.filter(([x, y, on]) => {
            const dist = Math.hypot(x - CX, y - CY);
            return (dist < r - 4 && !on) || (dist > r + 4 && on);
        });
        assert.ok(wrong.length <= grid.length * 0.002, `radius ${r}: ${wrong.length} points off the disc`);
    }
    assert.ok(checked >= 2, `saw the disc part of the way ${checked} times`);
    assert.ok(shows(shots.at(-1), colour, picturePoints()), 'the disc covers the picture at the end');
});

for (const [generator, clockwise] of [['masktweenclock', false], ['masktweenclockR', true]]) {
    test(`the ${clockwise ? 'clockwise' : 'counterclockwise'} wedge sweeps from three o'clock (${generator})`, async () => {
        const colour = SLIDE_COLOURS[2];
        const shots = await watch(maskMovie(generator, colour));
        let checked = 0;
        for (const img of shots) {
            const sweep = [];
            for (const radius of [120, 240]) {
                // Angles measured in the direction of the sweep.
                const on = [];
                for (let t = 0; t < 360; t++) {
                    const a = ((clockwise ? -t : t) * Math.PI) / 180;
                    on.push(near(pixelAt(img, CX + radius * Math.cos(a), CY - radius * Math.sin(a)), colour, TOL));
                }
                let alpha = 0;
                while (alpha < 360 && on[(alpha + 3) % 360]) alpha++;
                sweep.push({alpha: alpha + 3, on});
            }
            const alpha = sweep[0].alpha;
            if (alpha < 30 || alpha > 330) continue;
            checked++;
            for (const {alpha: a2, on} of sweep) {
                assert.ok(Math.abs(a2 - alpha) <= 5, `a sector: ${alpha} vs ${a2} degrees`);
                const stray = on.filter((v, t) => v && t > a2 + 3 && t < 357).length;
                assert.equal(stray, 0, `nothing revealed beyond the sweep of ${a2} degrees`);
            }
        }
        assert.ok(checked >= 2, `saw the wedge part of the way ${checked} times`);
        // At the end a disc of radius 400: the centre shows, the picture's corners do not.
        const end = shots.at(-1);
        assert.ok(near(pixelAt(end, CX + 200, CY + 100), colour, TOL));
        for (const [x, y] of [[14, 14], [716, 14], [14, 536], [716, 536]]) {
            assert.ok(near(pixelAt(end, x, y), GREY, 16), `corner (${x},${y}) stays hidden`);
        }
    });
}

test('the star mask is a seven-pointed star with a point towards three o\'clock', async () => {
    const colour = SLIDE_COLOURS[3];
    const shots = await watch(maskMovie('masktweenstar', colour));
    const step = 360 / 7;
    let checked = 0;
    for (const img of shots) {
        const points = Array.from({length: 7}, (_, k) => rayExtent(img, colour, k * step));
        const corners = Array.from({length: 7}, (_, k) => rayExtent(img, colour, (k + 0.5) * step));
        const mp = points.reduce((a, b) => a + b) / 7;
        const mc = corners.reduce((a, b) => a + b) / 7;
        if (mp < 60 || mp > 250) continue;
        checked++;
        for (const e of points) assert.ok(Math.abs(e - mp) <= 5, `points reach ${points}`);
        for (const e of corners) assert.ok(Math.abs(e - mc) <= 5, `inner corners at ${corners}`);
        const ratio = mp / mc;
        assert.ok(ratio > 1.6 && ratio < 1.95, `outer / inner radius ${ratio} (480 / 270 drawn)`);
    }
    assert.ok(checked >= 2, `saw the star part of the way ${checked} times`);
    assert.ok(shows(shots.at(-1), colour, picturePoints()), 'the star covers the picture at the end');
});
