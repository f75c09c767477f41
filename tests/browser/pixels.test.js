// What a person sees: movies built with the ming extension, played by Ruffle in Chromium.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, test} from 'node:test';
import {near, openMovie, pixelAt} from './lib/player.js';
import {makeJpeg, tempDir, writeAndRun} from './lib/php.js';

const BG = [0x33, 0x33, 0x33];
const dirs = [];
after(() => {
    for (const d of dirs) fs.rmSync(d, {recursive: true, force: true});
});

function build(script, pictures = {}) {
    const dir = tempDir('tevrano-player-');
    dirs.push(dir);
    for (const [name, spec] of Object.entries(pictures)) makeJpeg(path.join(dir, name), spec);
    const header = `<?
Ming_setScale(20.0);
ming_useswfversion(6);
$m = new SWFMovie();
$m->setRate(31);
$m->setDimension(400, 300);
$m->setBackground(0x33, 0x33, 0x33);
function rect($s, $x, $y, $w, $h) {
    $s->movePenTo($x, $y); $s->drawLineTo($x + $w, $y); $s->drawLineTo($x + $w, $y + $h);
    $s->drawLineTo($x, $y + $h); $s->drawLineTo($x, $y);
}
`;
    const r = writeAndRun(dir, 'movie.php', header + script + `
$m->save("movie.swf", 9);
?>
`);
    assert.equal(r.status, 0, r.stderr);
    assert.equal(r.stderr, '', 'the script runs without notices');
    return path.join(dir, 'movie.swf');
}

async function look(swf, fn) {
    const s = await openMovie(swf);
    try {
        await s.waitForStill({minMs: 300});
        await fn(s, await s.pixels());
    } finally {
        await s.close();
    }
}

function assertColor(img, x, y, expected, what) {
    const got = pixelAt(img, x, y);
    assert.ok(near(got, expected), `${what}: pixel (${x}, ${y}) is ${got}, expected ${expected}`);
}

test('filled shapes appear where they are placed, turned and scaled as asked', async () => {
    const swf = build(`
$s = new SWFShape();
$s->setLeftFill(255, 0, 0);
rect($s, 0, 0, 50, 40);
$i = $m->add($s);
$i->moveTo(20, 30);

// A bar along its own x axis; turned by 90 degrees it points up from its origin.
$bar = new SWFShape();
$bar->setRightFill($bar->addFill(0, 255, 0));
rect($bar, 0, 0, 100, 10);
$b = $m->add($bar);
$b->rotateTo(90);
$b->moveTo(200, 200);

// A disc around the pen, drawn at the shape's origin, placed at (320, 80), twice the size.
$c = new SWFShape();
$c->setRightFill(0, 0, 255);
$c->drawCircle(20);
$ci = $m->add($c);
$ci->moveTo(320, 80);
$ci->scaleTo(2);

// The play-button triangle, relative lines from the origin.
$t = new SWFShape();
$t->setRightFill($t->addFill(0xff, 0xff, 0));
$t->drawLine(30, 20); $t->drawLine(-30, 20); $t->drawLine(0, -40);
$ti = $m->add($t);
$ti->moveTo(300, 200);
$m->nextFrame();
`);
    await look(swf, async (s, img) => {
        assertColor(img, 45, 50, [255, 0, 0], 'inside the placed rectangle');
        assertColor(img, 15, 50, BG, 'left of the rectangle');
        assertColor(img, 75, 50, BG, 'right of the rectangle');
        assertColor(img, 45, 75, BG, 'below the rectangle');
        assertColor(img, 205, 150, [0, 255, 0], 'the turned bar above its origin');
        assertColor(img, 205, 205, BG, 'below the origin of the turned bar');
        assertColor(img, 250, 195, BG, 'where the bar would lie unturned');
        assertColor(img, 320, 80, [0, 0, 255], 'centre of the disc');
        assertColor(img, 320 + 35, 80, [0, 0, 255], 'inside the doubled radius');
        assertColor(img, 320 + 45, 80, BG, 'beyond the doubled radius');
        assertColor(img, 305, 220, [255, 255, 0], 'inside the triangle');
        assertColor(img, 325, 205, BG, 'outside the triangle, beside its slope');
    });
});

test('a bitmap shows with its top-left corner where its sprite is placed', async () => {
    const quads = ['-size', '50x50', 'xc:red', 'xc:blue', '+append', '(', '-size', '50x50',
        'xc:lime', 'xc:yellow', '+append', ')', '-append'];
    const swf = build(`
$b = new SWFBitmap(fopen("./q.jpg", "rb"));
$p = new SWFSprite();
$p->add($b);
$p->nextFrame();
$i = $m->add($p);
$i->moveTo(40, 30);
$m->nextFrame();
`, {'q.jpg': quads});
    await look(swf, async (s, img) => {
        assertColor(img, 40 + 25, 30 + 25, [255, 0, 0], 'top-left quarter');
        assertColor(img, 40 + 75, 30 + 25, [0, 0, 255], 'top-right quarter');
        assertColor(img, 40 + 25, 30 + 75, [0, 255, 0], 'bottom-left quarter');
        assertColor(img, 40 + 75, 30 + 75, [255, 255, 0], 'bottom-right quarter');
        assertColor(img, 35, 25, BG, 'above and left of the picture');
        assertColor(img, 40 + 105, 30 + 50, BG, 'right of the picture');
        assertColor(img, 40 + 50, 30 + 105, BG, 'below the picture');
    });
});

test('a mask sprite reveals only the part of the picture under its fill', async () => {
    const swf = build(`
$b = new SWFBitmap(fopen("./pic.jpg", "rb"));
$p = new SWFSprite();
$p->add($b);
$p->nextFrame();

// The mask: an inner sprite holding a rectangle, placed twice inside an outer sprite.
$s = new SWFShape();
$s->setLeftFill(255, 125, 0);
rect($s, 0, 0, 40, 100);
$inner = new SWFSprite();
$inner->add($s);
$inner->nextFrame();
$mask = new SWFSprite();
$a = $mask->add($inner);
$a->moveTo(20, 0);
$c = $mask->add($inner);
$c->moveTo(120, 0);
$mask->add(new SWFAction("stop();"));
$mask->nextFrame();
$mask->tl = 50;

$ph = $m->add(new SWFShape());
$ph->setDepth(16000);
$mi = $m->add($mask);
$mi->moveTo(10, 10);
$mi->setMaskLevel(16000);
$pi = $m->add($p);
$pi->moveTo(10, 10);
$m->nextFrame();
`, {'pic.jpg': ['-size', '200x100', 'xc:magenta']});
    await look(swf, async (s, img) => {
        assertColor(img, 10 + 40, 60, [255, 0, 255], 'under the first copy of the mask');
        assertColor(img, 10 + 140, 60, [255, 0, 255], 'under the second copy of the mask');
        assertColor(img, 10 + 10, 60, BG, 'picture left of the mask');
        assertColor(img, 10 + 90, 60, BG, 'picture between the two copies');
        assertColor(img, 10 + 180, 60, BG, 'picture right of the mask');
        assertColor(img, 10 + 40, 60 + 70, BG, 'below the picture');
    });
});

test('a movie halts on a stop action and goes on when its button is clicked', async () => {
    const swf = build(`
$m->add(new SWFAction("stop(); stopped = true;"));
$t = new SWFShape();
$t->setRightFill($t->addFill(0xff, 0, 0));
$t->drawLine(30, 20); $t->drawLine(-30, 20); $t->drawLine(0, -40);
$btn = new SWFButton();
$btn->addShape($t, SWFBUTTON_HIT | SWFBUTTON_UP | SWFBUTTON_DOWN | SWFBUTTON_OVER);
$btn->addAction(new SWFAction("play();"), SWFBUTTON_MOUSEUP | SWFBUTTON_MOUSEUPOUTSIDE);
$bi = $m->add($btn);
$bi->moveTo(300, 200);
$m->nextFrame();
$g = new SWFShape();
$g->setLeftFill(0, 255, 0);
rect($g, 0, 0, 100, 100);
$gi = $m->add($g);
$gi->moveTo(50, 50);
$m->add(new SWFAction("stop();"));
$m->nextFrame();
`);
    const s = await openMovie(swf);
    try {
        await s.waitForStill({minMs: 300});
        // Still halted well after the second frame would have come.
        await s.page.waitForTimeout(500);
        let img = await s.pixels();
        assertColor(img, 100, 100, BG, 'halted on the first frame');
        assertColor(img, 305, 220, [255, 0, 0], 'the play button');
        await s.click(308, 220);
        await s.waitForStill({minMs: 200});
        img = await s.pixels();
        assertColor(img, 100, 100, [0, 255, 0], 'the second frame after the click');
        assertColor(img, 305, 220, [255, 0, 0], 'the button stays');
    } finally {
        await s.close();
    }
});

test('compiled literals reach the player intact', async () => {
    // Traces come after a few frames, once the page listens for them.
    const swf = build(`
for ($k = 0; $k < 15; $k++) $m->nextFrame();
$m->add(new SWFAction("trace(1.5); trace(-0.25); trace(7); trace(3e9); trace('it\\\\'s'); trace(true); stop();"));
$m->nextFrame();
`);
    const s = await openMovie(swf);
    try {
        await s.waitForTrace('true');
        assert.deepEqual(await s.traces, ['1.5', '-0.25', '7', '3000000000', "it's", 'true']);
    } finally {
        await s.close();
    }
});
