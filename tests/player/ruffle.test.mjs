// Our player against an independent one: frames of slideshow movies drawn by the player
// (through play_frames) and by Ruffle in Chromium, compared at points inside every
// transition and at every halt.
//
// Frame-exact pictures from Ruffle: Playwright's fake clock (page.clock) replaces
// requestAnimationFrame, performance.now and the timers of the page. Installed and paused
// before the page loads, it lets no time pass except what the test gives with runFor(), and
// Ruffle runs a frame when the time it has been given reaches a frame period. Ruffle's
// `frameRate` setting plays the movie at 31.25 frames per second, a period of 32 ms, a whole
// multiple of the fake clock's 16 ms animation frames: every runFor(32) then runs exactly one
// frame (nothing in the movie is counted in time, only in frames, so the rate changes
// nothing else). Before the first runFor Ruffle has drawn nothing; after the n-th it shows
// the frame our player shows after n - 1 steps. A click (mouse move, down, up) between two
// runFor calls acts as Press() between two steps of ours.
//
// The movies: a fixture deck converted by tevrano-convert (the eight transitions of a normal
// deck, in turn), and a movie of the real script with all fifteen mask generators in its
// rotation over the same slide pictures (read out of the first movie).
//
// Tolerance: a pixel differs when one of its channels differs by more than 32 of 255; a frame
// matches when at most 0.5% of its pixels differ. The two players decode the JPEG pictures
// with different decoders (a level or two apart) and antialias differently (our masks are
// antialiased, Ruffle's are not: a row of pixels along a mask's edge can differ by up to the
// contrast across it). Measured on these movies, matching frames have at most 0.08% of their
// pixels beyond 32 (and 0.5% beyond 16). Faults are far above the limit: a mask sprite one
// easing step ahead differs in 1.3 to 5% of the pixels inside every transition, a mirrored
// mask in 8 to 42%, a missing picture in up to 96%, and a mask sprite that does not stop,
// looked at one step after its last frame, in 70%.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {launchBrowser, serveFolder} from '../browser/lib/player.js';
import {decodePng} from '../browser/lib/png.js';
import {readTags} from './lib/tags.mjs';
import {PHP_COMPLAINT, convertColorsPath, fillTemplate, runPhp} from '../script/lib.mjs';
import {DECKS, FIXTURES, CONVERTER, makeHome, removeDir, run, tempDir} from '../cli/lib.mjs';

const PLAY_FRAMES = process.env.TEVRANO_PLAY_FRAMES;
const DECK = '37625.ppt';
const RATE = 31.25;
const PERIOD_MS = 1000 / RATE;
const HOLD = 2;  // steps a halt is held before the press, in both players
const CHANNEL_TOLERANCE = 32;
const PIXEL_SHARE = 0.005;

const ALL_MASKS = ['masktweenwipeLR', 'masktweenwipeRL', 'masktweenfromedges',
    'masktweenfromcenter', 'masktweencircle', 'masktweenclock', 'masktweenclockR',
    'masktweenstar', 'masktweenbarsLR', 'masktweenbarsRL', 'masktweenbarsLRRL',
    'masktweenbarsRLLR', 'masktweencheck', 'masktweencheckR', 'masktweenbarsH'];

let work;
let home;
let deckMovie;
let allMasksMovie;

before(async () => {
    work = tempDir('tevrano-ruffle-');
    home = makeHome();
    const out = path.join(work, 'deck');
    fs.mkdirSync(out);
    const deck = path.join(work, DECK);
    fs.copyFileSync(path.join(FIXTURES, DECK), deck);
    const r = await run(CONVERTER, [deck, out], {env: home.env});
    assert.equal(r.status, 0, r.stderr);
    deckMovie = path.join(out, 'output.swf');

    // The same slide pictures through the script, with every generator in the rotation.
    const pictures = readTags(fs.readFileSync(deckMovie)).jpegs.slice(0, ALL_MASKS.length + 1);
    const dir = path.join(work, 'all');
    fs.mkdirSync(dir);
    pictures.forEach((data, i) => fs.writeFileSync(path.join(dir, `${i + 1}.jpg`), data));
    fs.copyFileSync(convertColorsPath, path.join(dir, 'convertcolors.php'));
    let script = fillTemplate(pictures.length, '50');
    const rotation = /\$rotation = array\([^)]*\);/;
    assert.match(script, rotation);
    script = script.replace(rotation, `$rotation = array(${ALL_MASKS.map((m) => `"${m}"`).join(', ')});`);
    assert.ok(script.includes('if ($j > 7)'), 'the rotation wraps after eight');
    script = script.replace('if ($j > 7)', `if ($j > ${ALL_MASKS.length - 1})`);
    fs.writeFileSync(path.join(dir, 'output.php'), script);
    const built = runPhp(dir, 'output.php');
    assert.ok(built.status === 0 && !PHP_COMPLAINT.test(built.output), built.output);
    allMasksMovie = path.join(dir, 'output.swf');
});

after(() => {
    if (process.env.TEVRANO_KEEP_TEMP) return;
    removeDir(work);
    removeDir(home.root);
});

// Our player through the movie: what each step showed, and where it pressed. It stops after
// twice the movie's frames: a player that never halts does not run on for ever.
function playOurs(movie, {at = [], shots} = {}) {
    const frames = readTags(fs.readFileSync(movie)).frames.length;
    const args = [movie, '--hold', String(HOLD), '--max-steps', String(2 * frames + 100)];
    if (shots) args.push('--shots', shots, '--at', at.join(','));
    const r = spawnSync(PLAY_FRAMES, args, {encoding: 'utf8', maxBuffer: 64 << 20});
    assert.equal(r.status, 0, r.stderr);
    const steps = [];
    const presses = [];
    for (const line of r.stdout.split('\n')) {
        let m = /^step (\d+) frame (\d+) halted (\d) ended (\d)$/.exec(line);
        if (m) {
            steps.push({step: +m[1], frame: +m[2], halted: m[3] === '1', ended: m[4] === '1'});
            continue;
        }
        m = /^press (\S+) (\S+)$/.exec(line);
        if (m) presses.push({step: steps.at(-1).step, x: +m[1], y: +m[2]});
    }
    return {steps, presses};
}

// Where to look: inside every transition (a quarter, half and three quarters through the
// mask sprite's frames, counted from the step that placed it) and at every halt (its first
// step and the step of the press). The transitions come from the movie's tags.
function samplesOf(movie, run) {
    const info = readTags(fs.readFileSync(movie));
    const samples = [];
    const firstStepOf = new Map();
    for (const s of run.steps) if (!firstStepOf.has(s.frame)) firstStepOf.set(s.frame, s.step);
    for (const p of info.maskPlacements) {
        if (!info.sprites.has(p.characterId)) continue;
        const placed = firstStepOf.get(p.frame);
        if (placed === undefined) continue;
        const frames = info.sprites.get(p.characterId);
        for (const part of [0.25, 0.5, 0.75]) {
            samples.push({step: placed + Math.round((frames - 1) * part), what: `mask of frame ${p.frame}, ${part * 100}% through`});
        }
        // Its last frame stops it: one step later it still shows all it reveals.
        samples.push({step: placed + frames, what: `mask of frame ${p.frame}, after its end`});
    }
    for (const press of run.presses) {
        samples.push({step: press.step - HOLD, what: `halt at step ${press.step - HOLD}`});
        samples.push({step: press.step, what: `halt at step ${press.step - HOLD}, held`});
    }
    const last = run.steps.at(-1).step;
    samples.push({step: last, what: 'the end'});
    return samples.sort((a, b) => a.step - b.step);
}

// Ruffle, one frame at a time.
async function openRuffle(movie) {
    const header = readTags(fs.readFileSync(movie));
    const width = Math.round(header.width);
    const height = Math.round(header.height);
    const page = `<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; padding: 0; overflow: hidden; }
#stage { position: absolute; left: 0; top: 0; width: ${width}px; height: ${height}px; }
#stage > * { display: block; width: ${width}px; height: ${height}px; }
</style><script>
window.RufflePlayer = {config: {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
  letterbox: "off", contextMenu: "off", warnOnUnsupportedContent: false, frameRate: ${RATE}}};
window.__loaded = false;
</script><script src="/__ruffle/ruffle.js"></script></head><body><div id="stage"></div><script>
window.addEventListener("load", () => {
  const player = window.RufflePlayer.newest().createPlayer();
  player.id = "player";
  document.getElementById("stage").appendChild(player);
  player.addEventListener("loadedmetadata", () => { window.__loaded = true; });
  player.ruffle().load(${JSON.stringify('/' + path.basename(movie))});
});
</script></body></html>`;
    const server = await serveFolder(path.dirname(movie), {pages: {'/compare.html': page}});
    const browser = await launchBrowser({width, height});
    const pg = browser.context.pages()[0] || (await browser.context.newPage());
    await pg.clock.install({time: 0});
    await pg.clock.pauseAt(1000);
    await pg.goto(server.url + '/compare.html');
    await pg.waitForFunction(() => window.__loaded, null, {timeout: 60000});
    // Ruffle's notice about software rendering would take the clicks.
    await pg.evaluate(() => {
        const style = document.createElement('style');
        style.textContent = '#hardware-acceleration-modal { display: none !important; }';
        document.getElementById('player').shadowRoot?.appendChild(style);
    });
    const clip = {x: 0, y: 0, width, height};
    return {
        step: () => pg.clock.runFor(PERIOD_MS),
        async press(x, y) {
            await pg.mouse.move(x, y);
            await pg.mouse.down();
            await pg.mouse.up();
        },
        shot: async () => decodePng(await pg.screenshot({clip, animations: 'allow'})),
        async close() {
            await browser.close();
            await server.close();
        },
    };
}

// The share of pixels that differ beyond the channel tolerance (or another).
function difference(a, b, tolerance = CHANNEL_TOLERANCE) {
    assert.equal(a.width, b.width);
    assert.equal(a.height, b.height);
    let differ = 0;
    for (let i = 0; i < a.data.length; i += 4) {
        const d = Math.max(Math.abs(a.data[i] - b.data[i]), Math.abs(a.data[i + 1] - b.data[i + 1]),
            Math.abs(a.data[i + 2] - b.data[i + 2]));
        if (d > tolerance) differ++;
    }
    return differ / (a.width * a.height);
}

const percent = (share) => `${(share * 100).toFixed(3)}%`;

async function compareWithRuffle(movie, label) {
    const plan = playOurs(movie);
    const samples = samplesOf(movie, plan);
    const shots = path.join(work, `${label}-ours`);
    fs.mkdirSync(shots, {recursive: true});
    const ours = playOurs(movie, {at: samples.map((s) => s.step), shots});
    assert.deepEqual(ours.presses, plan.presses, 'our player plays the same way twice');

    const ruffle = await openRuffle(movie);
    const failures = [];
    const report = [];
    try {
        const pressAt = new Map(plan.presses.map((p) => [p.step, p]));
        const wanted = new Map();
        for (const s of samples) wanted.set(s.step, [...(wanted.get(s.step) || []), s.what]);
        const heldFrom = new Map();
        for (let step = 0; step <= plan.steps.at(-1).step; step++) {
            await ruffle.step();
            if (wanted.has(step)) {
                const theirs = await ruffle.shot();
                const mine = decodePng(fs.readFileSync(path.join(shots, `step-${step}.png`)));
                const share = difference(mine, theirs);
                report.push(`${step}: ${percent(share)} (beyond 16: ${percent(difference(mine, theirs, 16))}; ` +
                    `${wanted.get(step).join('; ')})`);
                if (share > PIXEL_SHARE) {
                    fs.writeFileSync(path.join(shots, `ruffle-${step}.png`), await ruffleShotPng(theirs));
                    failures.push(`step ${step} (${wanted.get(step).join('; ')}): ${(share * 100).toFixed(2)}% of the pixels differ`);
                }
                // A halt shows one picture in Ruffle too, until the press.
                if (plan.presses.some((p) => p.step - HOLD === step)) heldFrom.set(step + HOLD, theirs);
                if (heldFrom.has(step) && difference(heldFrom.get(step), theirs) > 0) {
                    failures.push(`step ${step}: Ruffle's picture changed during the halt`);
                }
            }
            const p = pressAt.get(step);
            if (p) await ruffle.press(p.x, p.y);
        }
    } finally {
        await ruffle.close();
    }
    console.log(`${label}:\n  ${report.join('\n  ')}`);
    assert.deepEqual(failures, [], `frames that differ from Ruffle's (pictures in ${shots})`);
    assert.ok(plan.steps.at(-1).ended, 'our player reached the end');
    return samples;
}

// Ruffle's frame as a PNG file, for a look at a failure.
async function ruffleShotPng(img) {
    const {encodePng} = await import('./lib/png-write.mjs');
    return encodePng(img);
}

test('a converted fixture deck: every transition and every halt look as in Ruffle', async () => {
    const samples = await compareWithRuffle(deckMovie, 'deck');
    const halts = samples.filter((s) => s.what.startsWith('halt') && !s.what.endsWith('held'));
    // Two slides a pass: an odd deck's last pass shows the first slide again.
    assert.equal(halts.length, 2 * Math.ceil(DECKS[DECK] / 2), 'a halt for every slide');
});

test('all fifteen mask generators over the fixture slides look as in Ruffle', async () => {
    const samples = await compareWithRuffle(allMasksMovie, 'all-masks');
    const transitions = samples.filter((s) => s.what.startsWith('mask'));
    assert.equal(transitions.length, 4 * (ALL_MASKS.length + 1), 'four looks at every transition');
});
