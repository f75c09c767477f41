// Runs the filled slideshow script in PHP with the movie extension on small real JPEGs and
// reads the saved movie back with the independent parser swf-parser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {describeFile} from '../browser/lib/swfinfo.js';
import {
    PHP_COMPLAINT, buildSlideshow, displayLists, driverScript, hasAction, runPhp, stageSlides,
    tempDir,
} from './lib.mjs';

const TWIPS = 20;
const ACTION_STOP = 0x07;
const ACTION_PLAY = 0x06;
const ROTATION = ['masktweenwipeLR', 'masktweenwipeRL', 'masktweenfromedges', 'masktweenfromcenter',
    'masktweencircle', 'masktweenclock', 'masktweenclockR', 'masktweenstar'];

const movies = new Map();
// Builds (once per test file run) the slideshow for n slides at the speed text, and reads it.
function slideshow(n, speed) {
    const key = `${n}/${speed}`;
    if (!movies.has(key)) {
        const built = buildSlideshow(n, speed);
        movies.set(key, {...built, info: describeFile(built.movie)});
    }
    return movies.get(key).info;
}

const passLength = (T) => 32 + 2 * Math.ceil(T);
const passes = (n) => Math.ceil(n / 2);
const axisX = (m) => Math.hypot(m.scaleX, m.rotateSkew0);
const axisY = (m) => Math.hypot(m.rotateSkew1, m.scaleY);
const near = (a, b, eps) => Math.abs(a - b) <= eps;
const FIXED_EPS = 3 / 65536;

function easeInOutQuad(t, b, c, d) {
    let u = t / (d / 2);
    if (u < 1) return (c / 2) * u * u + b;
    u -= 1;
    return (-c / 2) * (u * (u - 2) - 1) + b;
}

// Every solid colour that a shape's styles name.
function solidColours(shape) {
    const out = [];
    const walk = (v) => {
        if (!v || typeof v !== 'object') return;
        if (v.color && typeof v.color.r === 'number') out.push([v.color.r, v.color.g, v.color.b]);
        for (const k of Object.keys(v)) walk(v[k]);
    };
    walk(shape.shape);
    return out;
}

// The mask items of the main timeline, in placement order.
function maskPlaces(info) {
    return info.places.filter((p) => p.clipDepth !== undefined && !p.isUpdate);
}

// Tells which of the rotation's generators made a mask sprite, from its structure.
function maskKind(info, id) {
    const s = info.sprites.get(id);
    assert.ok(s, `sprite ${id} is defined`);
    const first = s.places.filter((p) => p.frame === 1 && !p.isUpdate);
    const kinds = first.map((p) => info.definitions.get(p.characterId)?.kind);
    if (kinds.length === 1 && kinds[0] === 'DefineShape') {
        // A wedge redrawn every frame: half-way it is a half disc above the centre
        // (counterclockwise) or a quarter below it (clockwise).
        const half = Math.floor((s.frameCount - 1) / 2);
        const mid = s.places.find((p) => p.frame === half && !p.isUpdate);
        const b = info.shapes.get(mid.characterId).bounds;
        if (b.yMax <= 2 && b.yMin < -7000) return 'masktweenclock';
        if (b.yMin >= -2 && b.yMax > 7000 && b.xMin >= -2) return 'masktweenclockR';
        return `unknown wedge ${JSON.stringify(b)}`;
    }
    assert.ok(kinds.every((k) => k === 'DefineSprite'), `copies of an inner sprite: ${kinds}`);
    const t = first.map((p) => [p.matrix?.translateX ?? 0, p.matrix?.translateY ?? 0]);
    const same = (a, b) => a[0] === b[0] && a[1] === b[1];
    if (first.length === 2 && same(t[0], [0, 0]) && same(t[1], [540 * TWIPS, 540 * TWIPS])) {
        return 'masktweenfromedges';
    }
    if (first.length === 2 && same(t[0], [360 * TWIPS, 0]) && same(t[1], [360 * TWIPS, 540 * TWIPS])) {
        return 'masktweenfromcenter';
    }
    if (first.length !== 1) return `unknown, ${first.length} copies`;
    if (same(t[0], [0, 0])) return 'masktweenwipeLR';
    if (same(t[0], [720 * TWIPS, 540 * TWIPS])) return 'masktweenwipeRL';
    if (same(t[0], [360 * TWIPS, 270 * TWIPS])) {
        const inner = info.sprites.get(first[0].characterId);
        const b = info.shapes.get(inner.places[0].characterId).bounds;
        // The circle is symmetric about its centre; the star's point reaches 480 to the right.
        if (Math.abs(b.xMin + b.xMax) <= 4 && Math.abs(b.yMin + b.yMax) <= 4) return 'masktweencircle';
        if (near(b.xMax, 480 * TWIPS, 2)) return 'masktweenstar';
        return `unknown centred ${JSON.stringify(b)}`;
    }
    return `unknown at ${t[0]}`;
}

// The picture sprites: one frame, one shape of 720 x 540 at the sprite's origin.
function assertPictureSprite(info, id) {
    const s = info.sprites.get(id);
    assert.ok(s, `picture sprite ${id}`);
    assert.equal(s.frameCount, 1);
    assert.equal(s.places.length, 1);
    const m = s.places[0].matrix;
    assert.ok(!m || (m.translateX === 0 && m.translateY === 0 && m.scaleX === 1 && m.scaleY === 1),
        `the picture is neither moved nor scaled: ${JSON.stringify(m)}`);
    const shape = info.shapes.get(s.places[0].characterId);
    assert.ok(shape, 'the picture is a shape');
    assert.deepEqual(shape.bounds, {xMin: 0, xMax: 720 * TWIPS, yMin: 0, yMax: 540 * TWIPS});
}

test('frame counts: 20 + P (32 + 2T) for P passes', () => {
    const cases = [
        [0, '50', 20], [1, '50', 152], [2, '50', 152], [3, '50', 284], [2, '20', 92],
        [4, '35', 224], [1, '2', 56], [3, '20.5', 168],
    ];
    for (const [n, speed, frames] of cases) {
        const info = slideshow(n, speed);
        assert.equal(20 + passes(n) * passLength(Number(speed)), frames);
        assert.equal(info.frameCount, frames, `${n} slides at ${speed}: ShowFrame tags`);
        assert.equal(info.header.frameCount, frames, `${n} slides at ${speed}: header`);
        assert.equal(maskPlaces(info).length, 2 * passes(n), `${n} slides: masks placed`);
    }
});

test('the header: SWF 6, 720 x 540, 31 frames per second, dark grey, compressed', () => {
    const info = slideshow(3, '50');
    assert.equal(info.header.version, 6);
    assert.equal(info.header.width, 720);
    assert.equal(info.header.height, 540);
    assert.equal(info.header.frameRate, 31);
    assert.equal(info.header.compressed, true);
    assert.deepEqual([info.backgroundColor.r, info.backgroundColor.g, info.backgroundColor.b],
        [0x33, 0x33, 0x33]);
});

test('an empty picture list gives 20 frames of background and nothing else', () => {
    const info = slideshow(0, '50');
    assert.equal(info.frameCount, 20);
    assert.equal(info.bitmaps.size, 0);
    assert.equal(info.sprites.size, 0);
    assert.equal(info.actions.length, 0);
    // Only the placeholder: an empty shape at the depth ceiling.
    const live = displayLists(info.frames)(20);
    assert.equal(live.size, 1);
});

test('three slides at T = 50: every pass follows the frame table', () => {
    const T = 50;
    const info = slideshow(3, String(T));
    assert.equal(info.frameCount, 284);
    const list = displayLists(info.frames);
    // The timeline's own tags in a frame; definitions may stand anywhere before their use.
    const at = (f) => info.frames[f - 1].filter((t) =>
        ['PlaceObject', 'RemoveObject', 'DoAction'].includes(t.kind));
    const placed = (f) => at(f).filter((t) => t.kind === 'PlaceObject' && !t.isUpdate);
    const removedDepths = (f) => at(f).filter((t) => t.kind === 'RemoveObject').map((t) => t.depth);
    const doActions = (f) => at(f).filter((t) => t.kind === 'DoAction');

    // The placeholder: placed in frame 1 at (147,72), nothing drawn in it, above everything.
    const [placeholderDepth, placeholder] = [...list(1).entries()][0];
    assert.equal(list(1).size, 1);
    assert.deepEqual([placeholder.matrix.translateX, placeholder.matrix.translateY],
        [147 * TWIPS, 72 * TWIPS]);
    const placeholderShape = info.shapes.get(placeholder.characterId);
    assert.ok(placeholderShape, 'the placeholder is a shape');
    assert.deepEqual(solidColours(placeholderShape), [], 'no fill on the placeholder');
    for (let f = 2; f <= 35; f++) assert.equal(at(f).length, 0, `frame ${f} is empty`);

    const expectedSlides = [[0, 1], [2, 0]];
    const pictureIds = new Map();
    const maskIds = new Map();
    let previousSecond = null;
    const actionFrames = [];
    for (let p = 0; p < 2; p++) {
        const s = 21 + p * (32 + 2 * T);
        for (let f = s; f < s + 15; f++) {
            if (f > 35) assert.equal(at(f).length, 0, `gap frame ${f}`);
        }
        // s+15: the first mask, then the first picture, both at (10,10).
        const first = placed(s + 15);
        assert.equal(first.length, 2, `frame ${s + 15}`);
        const [mask1, pic1] = first;
        assert.ok(mask1.clipDepth !== undefined, 'the first item is a mask');
        assert.equal(pic1.clipDepth, undefined);
        assert.ok(pic1.depth > mask1.depth && pic1.depth <= mask1.clipDepth, 'the mask clips the picture');
        for (const it of first) {
            assert.deepEqual([it.matrix.translateX, it.matrix.translateY], [10 * TWIPS, 10 * TWIPS]);
        }
        // s+15+T: the first mask goes, and from the second pass on the previous second picture.
        const gone = removedDepths(s + 15 + T).sort((a, b) => a - b);
        const wantGone = [mask1.depth, ...(previousSecond ? [previousSecond.depth] : [])].sort((a, b) => a - b);
        assert.deepEqual(gone, wantGone, `removals in frame ${s + 15 + T}`);
        for (let f = s + 16; f < s + 15 + T; f++) assert.equal(at(f).length, 0, `frame ${f}`);
        // s+16+T: a halt and the play button at (640,480).
        // (Within a frame, actions run after the display list is built, so only the order of
        // the placements matters, not where the DoAction tags stand among them.)
        assert.equal(doActions(s + 16 + T).length, 1);
        assert.equal(placed(s + 16 + T).length, 1);
        assert.equal(at(s + 16 + T).length, 2);
        actionFrames.push(s + 16 + T);
        const button1 = placed(s + 16 + T)[0];
        assert.ok(info.buttons.has(button1.characterId));
        assert.deepEqual([button1.matrix.translateX, button1.matrix.translateY], [640 * TWIPS, 480 * TWIPS]);
        for (let f = s + 17 + T; f < s + 31 + T; f++) assert.equal(at(f).length, 0, `frame ${f}`);
        // s+31+T: second mask, halt, button (160,120), second picture, halt, button (640,480).
        assert.equal(doActions(s + 31 + T).length, 2);
        assert.equal(placed(s + 31 + T).length, 4);
        assert.equal(at(s + 31 + T).length, 6);
        actionFrames.push(s + 31 + T);
        const [mask2, buttonA, pic2, buttonB] = placed(s + 31 + T);
        assert.ok(mask2.clipDepth !== undefined);
        assert.ok(info.buttons.has(buttonA.characterId) && info.buttons.has(buttonB.characterId));
        assert.deepEqual([buttonA.matrix.translateX, buttonA.matrix.translateY], [160 * TWIPS, 120 * TWIPS]);
        assert.deepEqual([buttonB.matrix.translateX, buttonB.matrix.translateY], [640 * TWIPS, 480 * TWIPS]);
        assert.deepEqual([pic2.matrix.translateX, pic2.matrix.translateY], [10 * TWIPS, 10 * TWIPS]);
        assert.deepEqual([mask2.matrix.translateX, mask2.matrix.translateY], [10 * TWIPS, 10 * TWIPS]);
        assert.ok(mask2.depth < buttonA.depth && buttonA.depth < pic2.depth && pic2.depth < buttonB.depth,
            'stacked in the order they were added');
        assert.ok(buttonB.depth <= mask2.clipDepth, 'the second mask clips both buttons and the picture');
        // s+31+2T: the second mask and the first picture go: the pass's last frame.
        assert.deepEqual(removedDepths(s + 31 + 2 * T).sort((a, b) => a - b),
            [mask2.depth, pic1.depth].sort((a, b) => a - b));
        for (let f = s + 32 + T; f < s + 31 + 2 * T; f++) assert.equal(at(f).length, 0, `frame ${f}`);

        // Which slide and which mask: slides (1,2) then (3,1); masks of indexes (0,1), (2,0).
        const [a, b] = expectedSlides[p];
        for (const [slide, item] of [[a, pic1], [b, pic2]]) {
            if (pictureIds.has(slide)) assert.equal(item.characterId, pictureIds.get(slide));
            else pictureIds.set(slide, item.characterId);
        }
        for (const [slide, item] of [[a, mask1], [b, mask2]]) {
            if (maskIds.has(slide)) assert.equal(item.characterId, maskIds.get(slide), 'mask 0 placed again');
            else maskIds.set(slide, item.characterId);
        }
        previousSecond = pic2;
        // While a mask stands, the placeholder stays at the ceiling it shares with the masks.
        assert.equal(mask1.clipDepth, placeholderDepth);
        assert.equal(mask2.clipDepth, placeholderDepth);
    }
    assert.equal(new Set(pictureIds.values()).size, 3);
    for (const id of pictureIds.values()) assertPictureSprite(info, id);
    assert.deepEqual([0, 1, 2].map((i) => maskKind(info, maskIds.get(i))), ROTATION.slice(0, 3));
    // The halts: only in those frames, each "stop(); stopped=true;", none in the last frame.
    assert.deepEqual([...new Set(info.actions.map((a) => a.frame))], actionFrames);
    assert.equal(info.actions.length, 3 * 2);
    for (const a of info.actions) {
        assert.ok(hasAction(a.actions, ACTION_STOP), 'stop');
        assert.ok(Buffer.from(a.actions).includes('stopped'), 'stopped=true');
    }
    assert.equal(at(284).some((t) => t.kind === 'DoAction'), false);
    // At the end: the placeholder, the previous slide shown (slide 1 again) and the buttons.
    assert.ok(list(284).has(placeholderDepth));
});

test('the play button: a red triangle 30 x 40 in every state, play() on release', () => {
    const info = slideshow(3, '50');
    const buttonPlaces = info.places.filter((p) => info.buttons.has(p.characterId));
    assert.equal(buttonPlaces.length, 6);
    assert.equal(new Set(buttonPlaces.map((p) => p.characterId)).size, 6, 'a new button every time');
    for (const p of buttonPlaces) {
        const button = info.buttons.get(p.characterId);
        assert.equal(button.records.length, 1);
        assert.deepEqual([...button.records[0].states].sort(),
            ['stateDown', 'stateHitTest', 'stateOver', 'stateUp']);
        const shape = info.shapes.get(button.records[0].characterId);
        assert.deepEqual(shape.bounds, {xMin: 0, xMax: 30 * TWIPS, yMin: 0, yMax: 40 * TWIPS});
        assert.deepEqual(solidColours(shape), [[255, 0, 0]]);
        assert.equal(button.actions.length, 1);
        assert.deepEqual([...button.actions[0].conditions].sort(), ['outDownToIdle', 'overDownToOverUp']);
        assert.ok(hasAction(button.actions[0].actions, ACTION_PLAY));
        assert.ok(!hasAction(button.actions[0].actions, ACTION_STOP));
    }
});

// Checks a two-level mask sprite: start transform, eased steps, phases and the final halt.
function assertTweenSprite(info, id, {frames, d, copies, grows = 'x', end = 1, phases = null,
    startScale = 0}) {
    const s = info.sprites.get(id);
    assert.equal(s.frameCount, frames);
    assert.equal(s.frames.length, frames);
    const list = displayLists(s.frames);
    const items = [...list(1).values()];
    assert.equal(items.length, copies, 'copies');
    const inner = new Set(items.map((it) => it.characterId));
    assert.equal(inner.size, 1, 'all copies of one inner sprite');
    const innerSprite = info.sprites.get([...inner][0]);
    assert.equal(innerSprite.frameCount, 1);
    const grown = (it) => (grows === 'x' ? axisX(it.matrix) : axisY(it.matrix));
    const fixed = (it) => (grows === 'x' ? axisY(it.matrix) : axisX(it.matrix));
    for (const it of items) {
        assert.ok(near(grown(it), startScale, FIXED_EPS), `start scale ${grown(it)}`);
        if (startScale === 0) assert.ok(near(fixed(it), 1, FIXED_EPS));
    }
    const steps = Math.ceil(d);
    const phaseOf = phases || (() => 0);
    const phaseCount = phases ? 2 : 1;
    for (let ph = 0; ph < phaseCount; ph++) {
        for (const c of [1, Math.ceil(steps / 2), steps]) {
            const frame = 1 + ph * steps + c;
            const v = easeInOutQuad(c, 0, end, d);
            const depthsInOrder = [...list(frame).keys()].sort((a, b) => a - b);
            depthsInOrder.forEach((depth, k) => {
                const it = list(frame).get(depth);
                const want = phaseOf(k) === ph ? v : phaseOf(k) < ph ? end : startScale;
                assert.ok(near(grown(it), want, FIXED_EPS + want * 1e-4),
                    `frame ${frame}, copy ${k}: ${grown(it)} want ${want}`);
            });
        }
    }
    // The last frame: a halt, and the copies keep their scale.
    assert.equal(1 + phaseCount * steps + 1, frames);
    const last = s.frames[frames - 1];
    const acts = last.filter((t) => t.kind === 'DoAction');
    assert.equal(acts.length, 1);
    assert.ok(hasAction(acts[0].actions, ACTION_STOP));
    const allActions = s.frames.flat().filter((t) => t.kind === 'DoAction');
    assert.equal(allActions.length, 1, 'only the last frame halts');
    return {list, items, innerSprite};
}

function assertWedgeSprite(info, id, {T, clockwise}) {
    const s = info.sprites.get(id);
    const d = T - 2;
    assert.equal(s.frameCount, d + 1);
    const list = displayLists(s.frames);
    for (let f = 1; f <= d; f++) {
        const live = [...list(f).values()];
        assert.equal(live.length, 1, `one wedge in frame ${f}`);
        assert.equal(live[0].placedAt, f, `a new wedge in frame ${f}`);
        assert.deepEqual([live[0].matrix.translateX, live[0].matrix.translateY], [360 * TWIPS, 270 * TWIPS]);
        const shape = info.shapes.get(live[0].characterId);
        const colours = solidColours(shape);
        assert.deepEqual(colours, [[255, 0, 0]], `the wedge's own fill, frame ${f}`);
    }
    // At the end a full disc of radius 400.
    const b = info.shapes.get([...list(d).values()][0].characterId).bounds;
    for (const v of [b.xMax, -b.xMin, b.yMax, -b.yMin]) {
        assert.ok(v >= 400 * TWIPS - 2 && v <= 440 * TWIPS, `full disc bounds ${JSON.stringify(b)}`);
    }
    const acts = s.frames[d].filter((t) => t.kind === 'DoAction');
    assert.equal(acts.length, 1);
    assert.ok(hasAction(acts[0].actions, ACTION_STOP));
    // A quarter of the way, the sweep has gone up (counterclockwise) or down (clockwise).
    const q = info.shapes.get([...list(Math.round(d / 4)).values()][0].characterId).bounds;
    if (clockwise) assert.ok(q.yMin >= -2 && q.yMax > 0, JSON.stringify(q));
    else assert.ok(q.yMax <= 2 && q.yMin < 0, JSON.stringify(q));
}

test('nine slides at T = 50: the rotation starts over, each mask its own sprite', () => {
    const T = 50;
    const info = slideshow(9, String(T));
    assert.equal(info.frameCount, 20 + 5 * passLength(T));
    const masks = maskPlaces(info);
    assert.equal(masks.length, 10);
    const kinds = masks.map((m) => maskKind(info, m.characterId));
    assert.deepEqual(kinds, [...ROTATION, ROTATION[0], ROTATION[0]]);
    const ids = masks.map((m) => m.characterId);
    assert.equal(new Set(ids.slice(0, 9)).size, 9, 'slide 9 gets a wipe of its own');
    assert.equal(ids[9], ids[0], 'after the odd last slide, slide 1 again with mask 0');
    const frameCounts = ids.slice(0, 9).map((id) => info.sprites.get(id).frameCount);
    assert.deepEqual(frameCounts, [50, 50, 50, 50, 50, 49, 49, 50, 50]);

    const d = T - 2;
    const band = {frames: T, d, copies: 1};
    assertTweenSprite(info, ids[0], band);
    assertTweenSprite(info, ids[1], band);
    assertTweenSprite(info, ids[2], {...band, copies: 2});
    assertTweenSprite(info, ids[3], {...band, copies: 2});
    const circle = assertTweenSprite(info, ids[4], {...band, end: 1.5, startScale: 0.001});
    for (const it of circle.items) assert.ok(near(axisY(it.matrix), 0.001, FIXED_EPS));
    assertWedgeSprite(info, ids[5], {T, clockwise: false});
    assertWedgeSprite(info, ids[6], {T, clockwise: true});
    assertTweenSprite(info, ids[7], {...band, end: 1.5, startScale: 0.001});
    assertTweenSprite(info, ids[8], band);

    // Base shapes: the full picture for the bands, half of it from the centre, the circle
    // and the star around the origin, all filled orange.
    const base = (id) => {
        const inner = info.sprites.get(info.sprites.get(id).places[0].characterId);
        return info.shapes.get(inner.places[0].characterId);
    };
    const full = {xMin: 0, xMax: 720 * TWIPS, yMin: 0, yMax: 540 * TWIPS};
    assert.deepEqual(base(ids[0]).bounds, full);
    assert.deepEqual(base(ids[1]).bounds, full);
    assert.deepEqual(base(ids[2]).bounds, full);
    assert.deepEqual(base(ids[3]).bounds, {...full, xMax: 360 * TWIPS});
    const c = base(ids[4]).bounds;
    assert.ok(c.xMax >= 400 * TWIPS - 2 && c.xMax <= 440 * TWIPS, JSON.stringify(c));
    const star = base(ids[7]).bounds;
    assert.ok(near(star.xMax, 480 * TWIPS, 2) && near(star.xMin, -480 * Math.cos(Math.PI / 7) * TWIPS, 2),
        JSON.stringify(star));
    for (const i of [0, 1, 2, 3, 4, 7]) assert.deepEqual(solidColours(base(ids[i])), [[255, 125, 0]]);
    // Second copies: turned by 90 degrees at (540,540), by 180 at (360,540); the right-to-left
    // band by 180 at (720,540). Turned counterclockwise on the stage: the x axis points up.
    const copy = (id, k) => [...displayLists(info.sprites.get(id).frames)(T - 1).values()][k].matrix;
    const up = copy(ids[2], 1);
    assert.ok(near(up.rotateSkew0, -1, FIXED_EPS) && near(up.scaleX, 0, FIXED_EPS), JSON.stringify(up));
    for (const m of [copy(ids[1], 0), copy(ids[3], 1)]) {
        assert.ok(near(m.scaleX, -1, FIXED_EPS) && near(m.scaleY, -1, FIXED_EPS), JSON.stringify(m));
    }
});

test('ten slides: slides 9 and 10 get new wipes of their own', () => {
    const info = slideshow(10, '20');
    assert.equal(info.frameCount, 20 + 5 * passLength(20));
    const masks = maskPlaces(info);
    const kinds = masks.map((m) => maskKind(info, m.characterId));
    assert.deepEqual(kinds, [...ROTATION, ROTATION[0], ROTATION[1]]);
    assert.equal(new Set(masks.map((m) => m.characterId)).size, 10);
    for (const m of masks) {
        const frames = info.sprites.get(m.characterId).frameCount;
        const kind = maskKind(info, m.characterId);
        assert.equal(frames, kind.startsWith('masktweenclock') ? 19 : 20, kind);
    }
});

test('a speed with a fraction: every wait and every tween runs to the next whole frame', () => {
    const T = 20.5;
    const info = slideshow(3, String(T));
    const waits = Math.ceil(T);
    assert.equal(info.frameCount, 20 + 2 * (32 + 2 * waits));
    const masks = maskPlaces(info);
    for (const m of masks) {
        const removed = info.removes.find((r) => r.depth === m.depth && r.frame > m.frame);
        assert.equal(removed.frame - m.frame, waits, 'the mask stands ceil(T) frames');
    }
    // d = 18.5: 19 steps, the last a little short of the full width.
    const s = info.sprites.get(masks[0].characterId);
    assert.equal(s.frameCount, 2 + 19);
    const last = [...displayLists(s.frames)(20).values()][0];
    const v = easeInOutQuad(19, 0, 1, 18.5);
    assert.ok(v < 1 && near(axisX(last.matrix), v, FIXED_EPS), `${axisX(last.matrix)} vs ${v}`);
});

test('forty slides: every mask clips its own picture, and nothing reaches the placeholder', () => {
    const T = 20;
    const info = slideshow(40, String(T));
    assert.equal(info.frameCount, 20 + 20 * passLength(T));
    const list = displayLists(info.frames);
    const [placeholderDepth] = [...list(1).keys()];
    // No item but the placeholder ever takes its depth, and no placement lands on an
    // occupied depth.
    for (const p of info.places) {
        if (p.isUpdate) continue;
        if (p.frame !== 1) assert.notEqual(p.depth, placeholderDepth, `frame ${p.frame}`);
        const before = p.frame > 1 ? list(p.frame - 1) : new Map();
        assert.ok(!before.has(p.depth) || info.removes.some((r) => r.frame === p.frame && r.depth === p.depth),
            `depth ${p.depth} taken twice in frame ${p.frame}`);
    }
    const masks = maskPlaces(info);
    assert.equal(masks.length, 40);
    const pictures = [];
    masks.forEach((mask, k) => {
        const frameTags = info.frames[mask.frame - 1].filter((t) => t.kind === 'PlaceObject' && !t.isUpdate);
        const after = frameTags.slice(frameTags.findIndex((t) => t.depth === mask.depth) + 1);
        const picture = after.find((t) => info.sprites.has(t.characterId));
        assert.ok(picture, `mask ${k} has its picture`);
        pictures.push(picture.characterId);
        assert.equal(mask.clipDepth, placeholderDepth, `mask ${k}: one ceiling for all`);
        // What the mask clips while it stands: exactly what was placed after it in its frame
        // (the picture, and the buttons of the pass's second half), besides the empty
        // placeholder at the ceiling.
        for (let f = mask.frame; f < mask.frame + T; f++) {
            const live = list(f);
            assert.ok(live.has(mask.depth), `mask ${k} stands in frame ${f}`);
            const clipped = [...live.keys()]
                .filter((dep) => dep > mask.depth && dep <= mask.clipDepth && dep !== placeholderDepth)
                .sort((a, b) => a - b);
            assert.deepEqual(clipped, after.map((t) => t.depth).sort((a, b) => a - b),
                `mask ${k} in frame ${f}`);
        }
        assert.ok(!list(mask.frame + T).has(mask.depth), `mask ${k} removed after T frames`);
    });
    assert.equal(new Set(pictures).size, 40, 'forty pictures, each revealed by its own mask');
    for (const id of pictures) assertPictureSprite(info, id);
});

test('the spare generators at T = 50: their bars and cells, phases and frame counts', () => {
    const dir = tempDir();
    stageSlides(dir, 0);
    const spares = ['masktweenbarsLR', 'masktweenbarsRL', 'masktweenbarsLRRL', 'masktweenbarsRLLR',
        'masktweencheck', 'masktweencheckR', 'masktweenbarsH'];
    const extraBarsLR = 10;
    fs.writeFileSync(path.join(dir, 'spares.php'), driverScript(`
        $names = array(${[...spares, ...Array(extraBarsLR).fill('masktweenbarsLR')].map((n) => `"${n}"`).join(', ')});
        foreach ($names as $name) {
            $sprite = $name(50);
            $movie->add($sprite);
        }
        $movie->nextframe();
        $movie->save("spares.swf", 9);`, {movieHeader: true}));
    const run = runPhp(dir, 'spares.php');
    assert.equal(run.status, 0, run.output);
    assert.doesNotMatch(run.output, PHP_COMPLAINT);
    const info = describeFile(path.join(dir, 'spares.swf'));
    const placed = info.places.filter((p) => !p.isUpdate).map((p) => p.characterId);
    assert.equal(placed.length, spares.length + extraBarsLR);

    const check = (i, opts, position) => {
        const r = assertTweenSprite(info, placed[i], opts);
        // The copies in placement order and where each one starts.
        const copies = [...r.list(1).entries()].sort((a, b) => a[0] - b[0]).map(([, it]) => it.matrix);
        copies.forEach((m, k) => {
            const [x, y, turned] = position(k, copies.length);
            assert.ok(near(m.translateX, x * TWIPS, 1) && near(m.translateY, y * TWIPS, 1),
                `${spares[i]} copy ${k}: (${m.translateX}, ${m.translateY}) want (${x}, ${y})`);
            assert.equal(m.scaleY < 0 || m.scaleX < 0, turned && opts.grows !== 'y',
                `${spares[i]} copy ${k} turned`);
        });
        return {...r, copies};
    };
    const barsOf = (i) => info.sprites.get(placed[i]).places.filter((p) => p.frame === 1).length;
    const baseBounds = (i) => {
        const inner = info.sprites.get(info.sprites.get(placed[i]).places[0].characterId);
        return info.shapes.get(inner.places[0].characterId).bounds;
    };

    // Bars from the left, h = 540/n + 2, overlapping by one pixel.
    let n = barsOf(0);
    assert.ok([2, 4, 8, 16].includes(n), `barsLR n = ${n}`);
    let h = 540 / n + 2;
    check(0, {frames: 44, d: 21, copies: n, phases: (k) => k % 2}, (k) => [0, k * (h - 1), false]);
    assert.deepEqual(baseBounds(0), {xMin: 0, xMax: 720 * TWIPS, yMin: 0, yMax: Math.round(h * TWIPS)});
    // Bars from the right.
    n = barsOf(1);
    assert.ok([8, 16].includes(n), `barsRL n = ${n}`);
    h = 540 / n + 2;
    check(1, {frames: 44, d: 21, copies: n, phases: (k) => k % 2}, (k) => [720, h + k * (h - 1), true]);
    // Top bars, even ones first from one side, then the odd ones from the other.
    for (const [i, evenTurned] of [[2, false], [3, true]]) {
        n = barsOf(i);
        assert.ok([8, 16].includes(n), `${spares[i]} n = ${n}`);
        h = 256 / n + 2;
        const half = n / 2;
        // Placement order: the even bars, then the odd bars; the phases follow k's parity.
        const kOf = (idx) => (idx < half ? 2 * idx : 2 * (idx - half) + 1);
        check(i, {frames: 36, d: 17, copies: n, phases: (idx) => kOf(idx) % 2}, (idx) => {
            const k = kOf(idx);
            const turned = (k % 2 === 0) === evenTurned;
            return turned ? [720, h + k * (h - 1), true] : [0, k * (h - 1), false];
        });
    }
    // Checkerboards: cell (a, b) in placement order a then b; phase one where a + b is even.
    for (const [i, turned] of [[4, false], [5, true]]) {
        const cells = barsOf(i);
        n = Math.round(Math.sqrt(cells));
        assert.ok([4, 8].includes(n) && n * n === cells, `${spares[i]} cells = ${cells}`);
        const s = 256 / n + 2;
        check(i, {frames: 44, d: 21, copies: cells, phases: (idx) => (Math.floor(idx / n) + (idx % n)) % 2},
            (idx) => {
                const [a, b] = [Math.floor(idx / n), idx % n];
                return turned ? [s + a * (s - 1), s + b * (s - 1), true] : [a * (s - 1), b * (s - 1), false];
            });
    }
    // Bars that open up and down from their middle lines, all in one phase over T steps.
    n = barsOf(6);
    assert.ok([8, 16].includes(n), `barsH n = ${n}`);
    h = 256 / n + 2;
    check(6, {frames: 52, d: 50, copies: n, grows: 'y'}, (k) => [0, h / 2 + k * h, false]);
    assert.deepEqual(baseBounds(6), {xMin: 0, xMax: 720 * TWIPS, yMin: -Math.round((h / 2) * TWIPS),
        yMax: Math.round((h / 2) * TWIPS)});

    // Every call picks its own n.
    const counts = new Set(placed.slice(spares.length).map((id) =>
        info.sprites.get(id).places.filter((p) => p.frame === 1).length));
    assert.ok(counts.size > 1, `ten calls of masktweenbarsLR all chose n = ${[...counts]}`);
    for (const c of counts) assert.ok([2, 4, 8, 16].includes(c));
});
