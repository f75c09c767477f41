// The slideshow script's easing and drawing functions and its style file, run in PHP on
// recording shapes (no movie extension needed), and the script's layout.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {
    PHP_COMPLAINT, convertColorsPath, driverScript, fillTemplate, phpPath, readTemplate, runPhp,
    scriptFunctions, tempDir,
} from './lib.mjs';

// A shape that records every call, and one that also has a real setLine method.
const RECORDERS = `
class RecShape {
    public $calls = array();
    public function __call($name, $args) {
        $this->calls[] = array(strtolower($name), $args);
        return null;
    }
}
class RecShapeWithLine extends RecShape {
    public function setLine(...$args) {
        $this->calls[] = array("setline", $args);
    }
}
function rec($shape) { return $shape->calls; }
`;

// Runs `body` after the script's functions; body echoes one JSON value.
function php(body) {
    const dir = tempDir();
    fs.copyFileSync(convertColorsPath, path.join(dir, 'convertcolors.php'));
    fs.writeFileSync(path.join(dir, 'driver.php'), driverScript(RECORDERS + body));
    const r = runPhp(dir, 'driver.php', {ming: false});
    assert.equal(r.status, 0, r.output);
    assert.doesNotMatch(r.output, PHP_COMPLAINT);
    return JSON.parse(r.stdout);
}

const close = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
function assertPoint(actual, expected, what, eps = 1e-9) {
    assert.ok(close(actual[0], expected[0], eps) && close(actual[1], expected[1], eps),
        `${what}: got (${actual}), expected (${expected})`);
}
const rad = (deg) => (deg * Math.PI) / 180;
const drawing = (calls) => calls.filter(([n]) => ['movepento', 'drawlineto', 'drawcurveto',
    'drawline', 'drawcircle', 'drawcurve'].includes(n));
const styles = (calls) => calls.filter(([n]) => n.startsWith('set') || n === 'addfill');

test('easing functions give the values of the quadratic curves', () => {
    const cases = [
        ['easeInOutQuad', 0, 0, 1, 48, 0],
        ['easeInOutQuad', 1, 0, 1, 48, 1 / 1152],
        ['easeInOutQuad', 12, 0, 1, 48, 0.125],
        ['easeInOutQuad', 24, 0, 1, 48, 0.5],
        ['easeInOutQuad', 36, 0, 1, 48, 0.875],
        ['easeInOutQuad', 48, 0, 1, 48, 1],
        ['easeInOutQuad', 24, 0, 1.5, 48, 0.75],
        ['easeInOutQuad', 10, 5, 10, 20, 10],
        ['easeInOutQuad', 36, 0, 360, 48, 315],
        ['easeInQuad', 0, 0, -360, 48, 0],
        ['easeInQuad', 24, 0, -360, 48, -90],
        ['easeInQuad', 48, 0, -360, 48, -360],
        ['easeInQuad', 5, 2, 8, 10, 4],
        ['easeOutQuad', 0, 5, 10, 20, 5],
        ['easeOutQuad', 10, 5, 10, 20, 12.5],
        ['easeOutQuad', 20, 5, 10, 20, 15],
    ];
    const body = `echo json_encode(array(${cases.map(([f, t, b, c, d]) =>
        `${f}(${t}, ${b}, ${c}, ${d})`).join(', ')}));`;
    const got = php(body);
    cases.forEach(([f, t, b, c, d, want], i) => {
        assert.ok(close(got[i], want, 1e-12), `${f}(${t}, ${b}, ${c}, ${d}) = ${got[i]}, want ${want}`);
    });
});

test('easeInOutQuad falls again beyond the end, and a fractional last step stays below it', () => {
    const [at48, at49, at50, fractional, inQuadBeyond] = php(`echo json_encode(array(
        easeInOutQuad(48, 0, 1, 48), easeInOutQuad(49, 0, 1, 48), easeInOutQuad(50, 0, 1, 48),
        easeInOutQuad(19, 0, 1, 18.5), easeInQuad(19, 0, -360, 18.5)));`);
    assert.equal(at48, 1);
    assert.ok(at49 < at48 && at50 < at49, `${at48} ${at49} ${at50}`);
    assert.ok(fractional < 1 && fractional > 0.99, String(fractional));
    assert.ok(inQuadBeyond < -360, String(inQuadBeyond));
});

test('drawStar traces 2k lines between the outer and inner radius and ends on its first point', () => {
    const cases = [
        // [name, args (after the shape), points, start angle, counterclockwise]
        ['seven points', '4, "CCCCCC", "3F0000", 0, 0, 7, 270, 480', 7, 0, true],
        ['offset centre', '4, "CCCCCC", "3F0000", 100, 50, 5, 10, 30', 5, 0, true],
        ['negative count', '4, "CCCCCC", "3F0000", 0, 0, -7, 270, 480', -7, 0, false],
        ['start angle', '4, "CCCCCC", "3F0000", 0, 0, 7, 270, 480, 90', 7, 90, true],
        ['eleven arguments keep the default', '4, "CCCCCC", "3F0000", 0, 0, 7, 270, 480, 90, 1', 7, 0, true],
    ];
    const got = php(`$out = array();\n${cases.map(([, args]) =>
        `$s = new RecShape(); drawStar($s, ${args}); $out[] = rec($s);`).join('\n')}
        echo json_encode($out);`);
    cases.forEach(([name, args, points, start, ccw], ci) => {
        const a = args.split(',').map((v) => v.trim());
        const [x, y, inner, outer] = [Number(a[3]), Number(a[4]), Number(a[6]), Number(a[7])];
        const calls = got[ci];
        const k = Math.abs(points);
        assert.equal(calls.length, 1 + 2 * k, name);
        assert.deepEqual(styles(calls), [], `${name}: drawStar sets no style`);
        assert.equal(calls[0][0], 'movepento', name);
        const s0 = rad(start);
        assertPoint(calls[0][1], [x + Math.cos(s0) * outer, y - Math.sin(s0) * outer], `${name} first`);
        const step = (2 * Math.PI) / points;
        for (let j = 1; j <= k; j++) {
            const [innerCall, outerCall] = [calls[2 * j - 1], calls[2 * j]];
            assert.equal(innerCall[0], 'drawlineto');
            assert.equal(outerCall[0], 'drawlineto');
            const ai = s0 + j * step - step / 2;
            const ao = s0 + j * step;
            assertPoint(innerCall[1], [x + Math.cos(ai) * inner, y - Math.sin(ai) * inner], `${name} inner ${j}`);
            assertPoint(outerCall[1], [x + Math.cos(ao) * outer, y - Math.sin(ao) * outer], `${name} outer ${j}`);
        }
        assertPoint(calls[calls.length - 1][1], calls[0][1], `${name} closes`, 1e-6);
        // On the stage y grows downwards: counterclockwise means the first inner point is above.
        assert.equal(calls[1][1][1] < y, ccw, `${name}: direction`);
    });
});

test('drawStar draws nothing with two points or fewer, or with too few arguments', () => {
    const got = php(`$out = array();
        foreach (array(2, -2, 1, 0) as $p) { $s = new RecShape(); drawStar($s, 4, "CCCCCC", "3F0000", 0, 0, $p, 270, 480); $out[] = rec($s); }
        $s = new RecShape(); drawStar($s, 4, "CCCCCC", "3F0000", 0, 0, 7, 270); $out[] = rec($s);
        $s = new RecShape(); drawStar($s); $out[] = rec($s);
        drawStar();
        echo json_encode($out);`);
    for (const calls of got) assert.deepEqual(calls, []);
});

// Checks a wedge's calls against its geometry and returns its curves.
function checkWedge(calls, {x, y, start = 0, arc, r, ry = r, name}) {
    const drawn = drawing(calls);
    assert.ok(!drawn.some(([n]) => n === 'movepento'), `${name}: the wedge never lifts the pen`);
    let a = Math.min(Math.abs(arc), 360) === Math.abs(arc) ? arc : 360;
    const segments = Math.ceil(Math.abs(a) / 45);
    assert.equal(drawn.length, segments + 2, `${name}: segments`);
    assert.equal(drawn[0][0], 'drawlineto');
    assertPoint(drawn[0][1], [x + Math.cos(rad(start)) * r, y + Math.sin(-rad(start)) * ry], `${name} start`);
    const theta = -rad(a / segments);
    let run = -rad(start);
    const curves = drawn.slice(1, -1);
    for (const [i, [n, args]] of curves.entries()) {
        assert.equal(n, 'drawcurveto', `${name} curve ${i}`);
        run += theta;
        const mid = run - theta / 2;
        assertPoint(args.slice(0, 2), [x + Math.cos(mid) * (r / Math.cos(theta / 2)),
            y + Math.sin(mid) * (ry / Math.cos(theta / 2))], `${name} control ${i}`, 1e-6);
        assertPoint(args.slice(2, 4), [x + Math.cos(run) * r, y + Math.sin(run) * ry], `${name} end ${i}`, 1e-6);
        const e = ((args[2] - x) / r) ** 2 + ((args[3] - y) / ry) ** 2;
        assert.ok(close(e, 1, 1e-9), `${name}: curve end ${i} on the outline`);
    }
    assert.deepEqual(drawn[drawn.length - 1], ['drawlineto', [x, y]], `${name}: back to the centre`);
    return curves;
}

test('drawWedge: segments of at most 45 degrees, direction by the sign of the arc, clamped arcs', () => {
    const cases = [
        {name: 'full disc', x: 10, y: 20, arc: 360, r: 100, segments: 8, fill: 'setleftfill'},
        {name: '46 degrees', x: 0, y: 0, arc: 46, r: 400, segments: 2, fill: 'setleftfill'},
        {name: 'a fraction', x: 0, y: 0, arc: 360 / 1152, r: 400, segments: 1, fill: 'setleftfill'},
        {name: 'clockwise quarter', x: 0, y: 0, arc: -90, r: 400, segments: 2, fill: 'setrightfill'},
        {name: 'beyond 360', x: 0, y: 0, arc: 500, r: 50, segments: 8, fill: 'setleftfill', as: 360},
        {name: 'beyond -360', x: 0, y: 0, arc: -500, r: 50, segments: 8, fill: 'setleftfill', as: 360},
        {name: 'start angle', x: 5, y: 5, start: 90, arc: 45, r: 10, segments: 1, fill: 'setleftfill'},
        {name: 'elliptic', x: 0, y: 0, arc: 360, r: 100, ry: 50, segments: 8, fill: 'setleftfill'},
    ];
    const got = php(`$out = array();\n${cases.map((c) => {
        const extra = c.ry !== undefined ? `, ${c.ry}` : '';
        return `$s = new RecShape(); drawWedge($s, 0, "cccccc", "ff0000", ${c.x}, ${c.y}, ${c.start ?? 0}, ${c.arc}, ${c.r}${extra}); $out[] = rec($s);`;
    }).join('\n')}\necho json_encode($out);`);
    cases.forEach((c, i) => {
        const calls = got[i];
        // The style comes first, and it is a solid red fill and nothing else (line width 0).
        assert.deepEqual(calls[0], [c.fill, [255, 0, 0]], c.name);
        assert.deepEqual(styles(calls), [calls[0]], `${c.name}: one style call`);
        const curves = checkWedge(calls, {...c, arc: c.as ?? c.arc});
        assert.equal(curves.length, c.segments, c.name);
        // Counterclockwise on the stage goes up first (y decreases) from three o'clock.
        if ((c.start ?? 0) === 0) {
            const up = curves[0][1][3] < c.y;
            assert.equal(up, (c.as ?? c.arc) > 0, `${c.name}: direction`);
        }
    });
    // The full disc ends where it started.
    assertPoint(got[0].at(-2)[1].slice(2, 4), [110, 20], 'disc closes', 1e-9);
});

test('drawWedge: an arc of 0 sets the style and draws nothing; too few arguments do nothing at all', () => {
    const [zero, short, none, eleven] = php(`$out = array();
        $s = new RecShape(); drawWedge($s, 0, "cccccc", "ff0000", 0, 0, 0, 0, 400); $out[] = rec($s);
        $s = new RecShape(); drawWedge($s, 0, "cccccc", "ff0000", 0, 0, 0, 90); $out[] = rec($s);
        $s = new RecShape(); drawWedge($s); $out[] = rec($s);
        $s = new RecShape(); drawWedge($s, 0, "cccccc", "ff0000", 0, 0, 0, 360, 100, 50, 1); $out[] = rec($s);
        echo json_encode($out);`);
    assert.deepEqual(zero, [['setleftfill', [255, 0, 0]]]);
    assert.deepEqual(short, []);
    assert.deepEqual(none, []);
    // With two extra arguments the vertical radius keeps its default: a circle.
    checkWedge(eleven, {x: 0, y: 0, arc: 360, r: 100, name: 'eleven arguments'});
});

test('drawRect: plain and rounded outlines, clockwise from the top edge', () => {
    const cases = [
        {name: 'plain', args: [5, 6, 100, 50], r: 0},
        {name: 'rounded', args: [5, 6, 100, 50], r: 10, extra: 10},
        {name: 'radius above half the short side', args: [5, 6, 100, 50], r: 25, extra: 40},
        {name: 'square turned circle', args: [0, 0, 60, 60], r: 30, extra: 30},
        {name: 'ten arguments keep the default', args: [5, 6, 100, 50], r: 0, extra: '7, 8'},
    ];
    const got = php(`$out = array();\n${cases.map((c) => {
        const extra = c.extra !== undefined ? `, ${c.extra}` : '';
        return `$s = new RecShape(); drawRect($s, 0, "000000", "00ff7F", ${c.args.join(', ')}${extra}); $out[] = rec($s);`;
    }).join('\n')}\necho json_encode($out);`);
    cases.forEach((c, i) => {
        const calls = got[i];
        const [x, y, w, h] = c.args;
        const r = c.r;
        assert.deepEqual(calls[0], ['setrightfill', [0, 255, 127]], c.name);
        const drawn = drawing(calls);
        if (r === 0) {
            assert.deepEqual(drawn, [['movepento', [x, y]], ['drawlineto', [x + w, y]],
                ['drawlineto', [x + w, y + h]], ['drawlineto', [x, y + h]], ['drawlineto', [x, y]]], c.name);
            return;
        }
        const kinds = drawn.map(([n]) => n).join(' ');
        assert.equal(kinds, 'movepento drawlineto drawcurveto drawcurveto drawlineto drawcurveto ' +
            'drawcurveto drawlineto drawcurveto drawcurveto drawlineto drawcurveto drawcurveto', c.name);
        assertPoint(drawn[0][1], [x + r, y], `${c.name} start`);
        assertPoint(drawn[1][1], [x + w - r, y], `${c.name} top edge`);
        const centres = [[x + w - r, y + r], [x + w - r, y + h - r], [x + r, y + h - r], [x + r, y + r]];
        const lines = [[x + w, y + h - r], [x + r, y + h], [x, y + r]];
        let a = -Math.PI / 2;
        const t = Math.PI / 4;
        centres.forEach(([cx, cy], q) => {
            for (let half = 0; half < 2; half++) {
                const [n, args] = drawn[2 + q * 3 + half];
                assert.equal(n, 'drawcurveto');
                assertPoint(args.slice(0, 2), [cx + Math.cos(a + t / 2) * r / Math.cos(t / 2),
                    cy + Math.sin(a + t / 2) * r / Math.cos(t / 2)], `${c.name} control ${q}.${half}`, 1e-9);
                assertPoint(args.slice(2, 4), [cx + Math.cos(a + t) * r, cy + Math.sin(a + t) * r],
                    `${c.name} end ${q}.${half}`, 1e-9);
                a += t;
            }
            if (q < 3) assertPoint(drawn[4 + q * 3][1], lines[q], `${c.name} edge ${q}`);
        });
        assertPoint(drawn.at(-1)[1].slice(2, 4), [x + r, y], `${c.name} closes`, 1e-9);
    });
    // The square with radius half its side is a circle of eight curves around its centre.
    const circle = drawing(got[3]).filter(([n]) => n === 'drawcurveto');
    assert.equal(circle.length, 8);
    for (const [, args] of circle) {
        assert.ok(close(Math.hypot(args[2] - 30, args[3] - 30), 30, 1e-9));
    }
});

test('drawRect with too few arguments does nothing, not even the style', () => {
    const got = php(`$s = new RecShape(); drawRect($s, 0, "000000", "00ff00", 1, 2, 3);
        $t = new RecShape(); drawRect($t);
        drawRect();
        echo json_encode(array(rec($s), rec($t)));`);
    assert.deepEqual(got, [[], []]);
});

test('convertcolors.php sets a fill from the colour text, draws nothing, defines and changes nothing', () => {
    const got = php(`
        function styleOnce($shape, $linewidth, $linecolor, $fillcolor, $x, $y, $arc, $times) {
            $before = get_defined_vars();
            $functions = count(get_defined_functions()["user"]);
            $constants = get_defined_constants(true)["user"] ?? array();
            for ($n = 0; $n < $times; $n++) {
                include "convertcolors.php";
            }
            $after = get_defined_vars();
            unset($after["before"], $after["functions"], $after["constants"], $after["n"]);
            return array(
                "calls" => rec($shape),
                "varsSame" => $before === $after,
                "varNames" => array_keys($after),
                "functionsSame" => $functions == count(get_defined_functions()["user"]),
                "constantsSame" => $constants === (get_defined_constants(true)["user"] ?? array()),
            );
        }
        $out = array();
        $out["ff0000"] = styleOnce(new RecShape(), 0, "cccccc", "ff0000", 1, 2, 90, 3);
        $out["upper"] = styleOnce(new RecShape(), 0, "CCCCCC", "3F0000", 1, 2, null, 1);
        $out["negative arc"] = styleOnce(new RecShape(), 0, "cccccc", "00Ff80", 0, 0, -45, 1);
        $out["bad fill"] = styleOnce(new RecShape(), 0, "cccccc", "zz0000", 0, 0, 90, 1);
        $out["short fill"] = styleOnce(new RecShape(), 0, "cccccc", "fff", 0, 0, 90, 1);
        $out["line"] = styleOnce(new RecShapeWithLine(), 2, "cccccc", "ff0000", 0, 0, 90, 2);
        $out["no line at width 0"] = styleOnce(new RecShapeWithLine(), 0, "cccccc", "ff0000", 0, 0, 90, 1);
        $out["no setLine method"] = styleOnce(new RecShape(), 2, "cccccc", "ff0000", 0, 0, 90, 1);
        $out["bad line colour"] = styleOnce(new RecShapeWithLine(), 2, "ccccc", "ff0000", 0, 0, 90, 1);
        echo json_encode($out);`);
    const want = {
        'ff0000': [['setleftfill', [255, 0, 0]], ['setleftfill', [255, 0, 0]], ['setleftfill', [255, 0, 0]]],
        'upper': [['setrightfill', [63, 0, 0]]],
        'negative arc': [['setrightfill', [0, 255, 128]]],
        'bad fill': [],
        'short fill': [],
        'line': [['setleftfill', [255, 0, 0]], ['setline', [2, 204, 204, 204]],
            ['setleftfill', [255, 0, 0]], ['setline', [2, 204, 204, 204]]],
        'no line at width 0': [['setleftfill', [255, 0, 0]]],
        'no setLine method': [['setleftfill', [255, 0, 0]]],
        'bad line colour': [['setleftfill', [255, 0, 0]]],
    };
    for (const [name, calls] of Object.entries(want)) {
        assert.deepEqual(got[name].calls, calls, name);
        assert.ok(got[name].varsSame, `${name}: variables changed: ${got[name].varNames}`);
        assert.ok(got[name].functionsSame, `${name}: defined a function`);
        assert.ok(got[name].constantsSame, `${name}: defined a constant`);
    }
});

test('the script defines its generators, their helpers, easing and drawing functions in the expected order', () => {
    const names = scriptFunctions().map((f) => f.name);
    assert.deepEqual(names, [
        'masktweenwipeLR', 'masktweenwipeRL', 'masktweenfromedges', 'masktweenfromcenter',
        'masktweencircle', 'masktweenclock', 'masktweenclockR', 'masktweenstar',
        'masktweenbarsLR', 'masktweenbarsRL', 'masktweenbarsLRRL', 'masktweenbarsRLLR',
        'masktweencheck', 'masktweencheckR', 'masktweenbarsH',
        // what the generators share
        'maskShape', 'maskRect', 'maskPiece', 'pickOne', 'zeroWidthCopy', 'barFromLeft',
        'barFromRight', 'evenThenOdd', 'growFromCentre', 'fullHeightBars', 'topBars',
        'checkerboard', 'growMask', 'sweepMask', 'haltMask',
        'easeInQuad', 'easeOutQuad', 'easeInOutQuad', 'drawStar', 'drawWedge', 'drawRect',
        'addPlayButton',
    ]);
    // The sections follow each other: header, pictures, functions, placeholder and lead-in,
    // rotation and masks, timeline, saving.
    const t = readTemplate();
    const marks = ['Ming_setScale(20.0)', '$picarray=array(', 'function masktweenwipeLR(',
        'function drawRect(', '$lastmask = new SWFShape()', '"masktweenwipeLR",', '$tl=',
        'function addPlayButton(', '->save(', '?>'];
    const at = marks.map((m) => t.indexOf(m));
    at.forEach((pos, i) => assert.ok(pos >= 0, `missing ${marks[i]}`));
    assert.deepEqual([...at].sort((a, b) => a - b), at, `sections out of order: ${at}`);
});

test('the filled script is valid PHP for the sizes and speeds the conversion writes', () => {
    const dir = tempDir();
    for (const [n, speed] of [[0, '50'], [1, '50'], [3, '20'], [12, '90'], [3, '20.5']]) {
        const file = path.join(dir, `filled-${n}-${speed}.php`);
        fs.writeFileSync(file, fillTemplate(n, speed));
        const lint = spawnSync(phpPath, ['-n', '-d', 'short_open_tag=1', '-l', file], {encoding: 'utf8'});
        assert.equal(lint.status, 0, lint.stdout + lint.stderr);
        // Without the extension the run gets as far as the first library call.
        const r = runPhp(dir, path.basename(file), {ming: false});
        assert.match(r.output, /Call to undefined function Ming_setScale\(\)/, `${n} ${speed}`);
    }
});
