// Saved movies read back by the independent parser swf-parser.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, test} from 'node:test';
import {makeJpeg, tempDir, writeAndRun} from './lib/php.js';
import {describeFile} from './lib/swfinfo.js';

let dir;
let info;
let plain;
before(() => {
    dir = tempDir('tevrano-structure-');
    makeJpeg(path.join(dir, '1.jpg'), ['-size', '72x54', 'gradient:red-blue']);
    const r = writeAndRun(dir, 'output.php', `<?
Ming_setScale(20.0);
ming_useswfversion(6);
$m = new SWFMovie();
$m->setRate(31);
$m->setDimension(720, 540);
$m->setBackground(0x33, 0x33, 0x33);
$b = new SWFBitmap(fopen("./1.jpg", "rb"));
$pic = new SWFSprite();
$pic->add($b);
$pic->nextframe();

$s = new SWFShape();
$s->setLeftFill(255, 125, 0);
$s->movePenTo(0, 0);
$s->drawLineTo(360, 0); $s->drawLineTo(360, 540); $s->drawLineTo(0, 540); $s->drawLineTo(0, 0);
$inner = new SWFSprite();
$inner->add($s);
$inner->nextframe();
$mask = new SWFSprite();
$a = $mask->add($inner);
$a->scaleto(0, 1);
$a->moveto(360, 0);
$c = $mask->add($inner);
$c->scaleto(0, 1);
$c->rotateto(180);
$c->moveto(360, 540);
for ($k = 1; $k <= 4; $k++) {
    $mask->nextframe();
    $a->scaleto($k / 4, 1);
    $c->scaleto($k / 4, 1);
}
$mask->add(new SWFAction("stop();"));
$mask->nextframe();
$mask->tl = 6;

$lastmask = new SWFShape();
$ph = $m->add($lastmask);
$ph->moveto(147, 72);
$ph->setdepth(16000);
$m->nextframe();

$mi = $m->add($mask);
$mi->moveto(10, 10);
$mi->setMaskLevel(16000);
$pi = $m->add($pic);
$pi->moveto(10, 10);
// Several changes in one frame are written once, when the frame ends.
$pi->moveto(20, 20);
$pi->moveto(10, 10);
for ($k = 0; $k < $mask->tl; $k++) $m->nextframe();
$m->remove($mi);
$m->nextframe();
$m->add(new SWFAction("\\n\\tstop();\\n\\tstopped=true;"));
$t = new SWFShape();
$t->setRightFill($t->addFill(0xff, 0, 0));
$t->drawLine(30, 20); $t->drawLine(-30, 20); $t->drawLine(0, -40);
$btn = new SWFButton();
$btn->addShape($t, SWFBUTTON_HIT | SWFBUTTON_UP | SWFBUTTON_DOWN | SWFBUTTON_OVER);
$btn->addAction(new SWFAction("play();"), SWFBUTTON_MOUSEUP | SWFBUTTON_MOUSEUPOUTSIDE);
$bi = $m->add($btn);
$bi->moveTo(640, 480);
$m->nextframe();
// The same mask sprite placed a second time, over the same picture sprite.
$mi2 = $m->add($mask);
$mi2->moveto(10, 10);
$mi2->setMaskLevel(16000);
$pi2 = $m->add($pic);
$pi2->moveto(10, 10);
$m->nextframe();
$mi2->remove();
$m->remove($pi);
$m->nextframe();
echo $m->save(basename(__FILE__, ".php") . ".swf", 9), "\\n";
$m->save("plain.swf");
?>
`);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '');
    assert.equal(Number(r.stdout.trim()), fs.statSync(path.join(dir, 'output.swf')).size,
        'save() returns the bytes written');
    info = describeFile(path.join(dir, 'output.swf'));
    plain = describeFile(path.join(dir, 'plain.swf'));
});
after(() => fs.rmSync(dir, {recursive: true, force: true}));

test('header: compressed version 6 movie, stage, rate and frame count', () => {
    const h = info.header;
    assert.equal(h.signature, 'CWS');
    assert.equal(h.version, 6);
    assert.deepEqual(h.frameSize, {xMin: 0, xMax: 14400, yMin: 0, yMax: 10800});
    assert.equal(h.frameRate, 31);
    assert.equal(h.frameCount, 1 + 6 + 1 + 1 + 1 + 1);
    assert.equal(info.frameCount, h.frameCount, 'one ShowFrame per frame');
    assert.equal(h.fileLength, h.bodyLength, 'the header length is the uncompressed length');
    assert.deepEqual(info.backgroundColor, {r: 0x33, g: 0x33, b: 0x33});
    assert.equal(plain.header.signature, 'FWS');
    assert.equal(plain.header.fileLength, fs.statSync(path.join(dir, 'plain.swf')).size);
    assert.deepEqual(plain.tags.map((t) => t.kind), info.tags.map((t) => t.kind),
        'compression does not change the tags');
});

test('every character is defined once, after what it uses and before its first placement', () => {
    const seen = new Map();
    info.tags.forEach((t, i) => {
        if (t.id !== undefined && t.kind.startsWith('Define')) {
            assert.ok(!seen.has(t.id), `id ${t.id} defined twice`);
            seen.set(t.id, i);
        }
    });
    const uses = (t) => {
        if (t.kind === 'DefineSprite') return t.tags.filter((x) => x.characterId).map((x) => x.characterId);
        if (t.kind === 'DefineButton') return t.records.map((r) => r.characterId);
        if (t.kind === 'DefineShape') return t.shape.initialStyles.fill.filter((f) => f.bitmapId).map((f) => f.bitmapId);
        return [];
    };
    info.tags.forEach((t, i) => {
        for (const id of uses(t)) {
            assert.ok(seen.has(id) && seen.get(id) < i, `${t.kind} ${t.id} uses ${id} before it is defined`);
        }
        if (t.kind === 'PlaceObject' && t.characterId !== undefined) {
            assert.ok(seen.get(t.characterId) < i, `character ${t.characterId} placed before it is defined`);
        }
    });
    // picture, its shape, its sprite; rectangle, inner, mask; placeholder; triangle, button
    assert.equal(seen.size, 9);
});

test('placements: depths, clip depths, matrices and removals', () => {
    const [ph, mask, pic, btn, mask2, pic2] = info.places;
    assert.equal(ph.depth, 16000);
    assert.equal(ph.frame, 1);
    assert.equal(ph.matrix.translateX, 147 * 20);
    assert.equal(ph.matrix.translateY, 72 * 20);
    assert.equal(mask.depth, 2, 'setdepth does not move the counter');
    assert.equal(mask.clipDepth, 16000);
    assert.equal(mask.frame, 2);
    assert.equal(pic.depth, 3);
    assert.equal(pic.clipDepth, undefined);
    assert.equal(pic.matrix.translateX, 200, 'the last of the changes in a frame is written');
    assert.equal(info.places.filter((p) => p.frame === 2).length, 2, 'one record per item and frame');
    assert.equal(btn.depth, 4);
    assert.equal(btn.frame, 9);
    assert.deepEqual([btn.matrix.translateX, btn.matrix.translateY], [640 * 20, 480 * 20]);
    assert.equal(mask2.characterId, mask.characterId, 'the same sprite, placed again');
    assert.equal(mask2.clipDepth, 16000);
    assert.equal(pic2.characterId, pic.characterId);
    assert.deepEqual(info.removes, [
        {frame: 8, depth: 2},
        {frame: 11, depth: 5},
        {frame: 11, depth: 3},
    ]);
});

test('mask sprite: its own timeline, nested sprite placed twice, changes per frame', () => {
    const maskId = info.places[1].characterId;
    const sprite = info.sprites.get(maskId);
    assert.equal(sprite.frameCount, 5);
    assert.equal(sprite.showFrames, 5);
    const first = sprite.places.filter((p) => p.frame === 1);
    assert.equal(first.length, 2);
    assert.equal(first[0].characterId, first[1].characterId);
    assert.equal(first[0].matrix.scaleX, 0);
    assert.equal(first[0].matrix.translateX, 7200);
    // rotateto(180) with scaleto(0, 1): x axis collapsed, y axis flipped.
    assert.equal(first[1].matrix.scaleY, -1);
    const changes = sprite.places.filter((p) => p.isUpdate);
    assert.equal(changes.length, 8);
    assert.equal(changes.at(-1).matrix.scaleX, -1, 'turned copy at full width points left');
    assert.equal(changes[6].matrix.scaleX, 1);
    const inner = info.sprites.get(first[0].characterId);
    assert.equal(inner.frameCount, 1);
    const shape = info.shapes.get(inner.places[0].characterId);
    assert.deepEqual(shape.bounds, {xMin: 0, xMax: 7200, yMin: 0, yMax: 10800});
    assert.deepEqual(sprite.actions.map((a) => [...a.actions]), [[0x07, 0x00]]);
});

test('button: state records and condition actions', () => {
    const [id, button] = [...info.buttons][0];
    assert.equal(info.places.find((p) => p.characterId === id).depth, 4);
    assert.equal(button.records.length, 1);
    assert.deepEqual(button.records[0].states.sort(), ['stateDown', 'stateHitTest', 'stateOver', 'stateUp']);
    assert.equal(button.actions.length, 1);
    assert.deepEqual(button.actions[0].conditions.sort(), ['outDownToIdle', 'overDownToOverUp']);
    assert.deepEqual([...button.actions[0].actions], [0x06, 0x00]);
    const tri = info.shapes.get(button.records[0].characterId);
    assert.deepEqual(tri.bounds, {xMin: 0, xMax: 600, yMin: 0, yMax: 800});
});

test('stop action and the picture data', () => {
    const stop = info.actions.find((a) => a.frame === 9);
    const bytes = [...stop.actions];
    const name = [...Buffer.from('stopped\0')];
    assert.deepEqual(bytes, [0x07, 0x96, 1 + name.length + 2, 0, 0x00, ...name, 0x05, 0x01, 0x1d, 0x00]);
    const [, bitmap] = [...info.bitmaps][0];
    assert.equal(bitmap.mediaType, 'image/jpeg');
    assert.ok(Buffer.from(bitmap.data).equals(fs.readFileSync(path.join(dir, '1.jpg'))),
        'the JPEG is carried unchanged');
});
