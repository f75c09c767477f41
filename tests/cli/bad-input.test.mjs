// tevrano-convert with bad input: each case gives a clear message (and its cause on a line of
// its own), loses nothing, and a later conversion still works.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {
    BIN_DIR, CONVERTER, FIXTURES, assertMessage, buildFailed, convert, expectedPage, makeHome,
    officeSocketsOf, processes, processesMentioning, removeDir, run, tempDir, walkSwf,
} from './lib.mjs';

const EXPORT_FAILED = 'Not find MS PowerPoint in this computer, please intall it before useing Tevrano!';
const OLD_MOVIE = 'an older movie that must survive';

// A conversion in a fresh home and output folder with an old movie in it.
async function attempt(presentation, {args = [], env = {}, prepare, converter} = {}) {
    const home = makeHome();
    const out = tempDir();
    fs.writeFileSync(path.join(out, 'output.swf'), OLD_MOVIE);
    if (prepare) prepare({home, out});
    const runIt = converter ? (a, o) => run(converter, a, o) : convert;
    const r = await runIt([presentation, out, ...args], {env: {...home.env, ...env}});
    return {...r, home, out, done: () => { removeDir(home.root); removeDir(out); }};
}

function assertOldMovieKept(out) {
    assert.equal(fs.readFileSync(path.join(out, 'output.swf'), 'utf8'), OLD_MOVIE);
}

// A folder with links to every program on PATH except those named.
function pathWithout(names) {
    const dir = tempDir('tevrano-path-');
    const seen = new Set();
    for (const d of (process.env.PATH || '').split(':')) {
        if (!d.startsWith('/')) continue;
        let entries = [];
        try { entries = fs.readdirSync(d); } catch { continue; }
        for (const e of entries) {
            if (seen.has(e) || names.some((n) => e === n || e.startsWith(n + '8'))) continue;
            seen.add(e);
            try { fs.symlinkSync(path.join(d, e), path.join(dir, e)); } catch { /* skip */ }
        }
    }
    return dir;
}

describe('bad presentations', {concurrency: 4}, () => {
    const cases = [
        ['a text file', (dir) => { const f = path.join(dir, 'notes.ppt'); fs.writeFileSync(f, 'just some text\n'); return f; },
            /could not be loaded/],
        ['an empty file', (dir) => { const f = path.join(dir, 'empty.ppt'); fs.writeFileSync(f, ''); return f; },
            /the file is empty/],
        ['the encrypted fixture', () => path.join(FIXTURES, 'Password_Protected-np-hello.ppt'),
            /as a presentation/],
        ['a corrupt presentation', (dir) => {
            const f = path.join(dir, 'broken.ppt');
            fs.writeFileSync(f, fs.readFileSync(path.join(FIXTURES, 'SampleShow.ppt')).subarray(0, 30000));
            return f;
        }, /as a presentation/],
    ];
    for (const [what, make, cause] of cases) {
        test(what, async () => {
            const src = tempDir();
            const presentation = make(src);
            const r = await attempt(presentation);
            try {
                assert.equal(r.status, 1, r.stderr);
                assertMessage(r.stderr, EXPORT_FAILED, cause);
                assert.ok(!r.stderr.includes('Convert complete!'));
                assertOldMovieKept(r.out);
                // The page is still written.
                const base = path.basename(presentation).split('.')[0];
                assert.deepEqual(fs.readFileSync(path.join(r.out, base + '.htm')), expectedPage());
                assert.equal(r.stdout, '');
                if (src.includes('tevrano-cli-')) assert.ok(fs.existsSync(presentation), 'the input stays');
            } finally {
                r.done();
                removeDir(src);
            }
        });
    }
});

describe('missing tools', {concurrency: 4}, () => {
    const deck = path.join(FIXTURES, 'SampleShow.ppt');

    test('no office suite on PATH', async () => {
        const bin = pathWithout(['soffice']);
        const r = await attempt(deck, {env: {PATH: bin}});
        try {
            assert.equal(r.status, 1);
            assertMessage(r.stderr, EXPORT_FAILED, /soffice\) was not found on PATH/);
            assertOldMovieKept(r.out);
            assert.ok(fs.existsSync(path.join(r.out, 'SampleShow.htm')));
        } finally {
            r.done();
            removeDir(bin);
        }
    });

    test('no PHP on PATH', async () => {
        const bin = pathWithout(['php']);
        const r = await attempt(deck, {env: {PATH: bin}});
        try {
            assert.equal(r.status, 1, r.stderr);
            assertMessage(r.stderr,
                buildFailed('Cannot start the interpreter: php was not found on PATH'));
            assertOldMovieKept(r.out);
            assert.ok(fs.existsSync(path.join(r.out, 'SampleShow.htm')));
            // The export did its part: the pictures and the script wait in ScriptDir.
            assert.ok(fs.existsSync(path.join(r.home.scriptDir, '2.jpg')));
            assert.ok(fs.existsSync(path.join(r.home.scriptDir, 'output.php')));
        } finally {
            r.done();
            removeDir(bin);
        }
    });

    test('the movie extension missing beside the program', async () => {
        // A program folder with the kit but no ming.so.
        const kit = tempDir('tevrano-kit-');
        for (const f of ['tevrano-convert', 'php.ini', 'convertcolors.php']) {
            fs.copyFileSync(path.join(BIN_DIR, f), path.join(kit, f));
        }
        fs.chmodSync(path.join(kit, 'tevrano-convert'), 0o755);
        const r = await attempt(deck, {converter: path.join(kit, 'tevrano-convert')});
        try {
            assert.equal(r.status, 1);
            const message = `Cannot copy '${kit}/ming.so': No such file or directory`;
            assertMessage(r.stderr, message, /staging/);
            assert.ok(!r.stderr.includes('Opening'), 'nothing is exported');
            assertOldMovieKept(r.out);
            assert.deepEqual(fs.readdirSync(r.out), ['output.swf'], 'no page either');
        } finally {
            r.done();
            removeDir(kit);
        }
    });
});

describe('output folders and names', {concurrency: 4}, () => {
    test('an output folder that cannot be written', async () => {
        // Permissions do not stop root; /proc takes no new files from anyone.
        const root = process.getuid?.() === 0;
        const home = makeHome();
        const locked = root ? '/proc' : tempDir();
        if (!root) fs.chmodSync(locked, 0o555);
        try {
            const r = await convert([path.join(FIXTURES, '42474-1.ppt'), locked], {env: home.env});
            assert.equal(r.status, 1);
            assert.match(r.stderr, /^Find a error cause by:Cannot move .*output\.swf.*, please send it to Velquist, thank you!$/m);
            assert.match(r.stderr, new RegExp(`^Cannot write '${locked}/42474-1\\.htm': .+$`, 'm'));
            assert.ok(!r.stderr.includes('Convert complete!'));
            // The new movie waits in ScriptDir.
            assert.ok(fs.existsSync(path.join(home.scriptDir, 'output.swf')));
        } finally {
            removeDir(home.root);
            if (!root) { fs.chmodSync(locked, 0o755); removeDir(locked); }
        }
    });

    test('a vanished output folder and a missing presentation are refused up front', async () => {
        const home = makeHome();
        try {
            let r = await convert([path.join(FIXTURES, 'SampleShow.ppt'), path.join(home.root, 'gone')], {env: home.env});
            assert.equal(r.status, 2);
            assertMessage(r.stderr, 'Must choose a folder for output.');
            r = await convert([path.join(home.root, 'no.ppt'), home.root], {env: home.env});
            assert.equal(r.status, 2);
            assertMessage(r.stderr, 'Please choose a PowerPoint file for convert!');
        } finally {
            removeDir(home.root);
        }
    });

    test('blanks, quotes, non-ASCII letters and a leading dash in both names', async () => {
        const home = makeHome();
        const work = tempDir();
        const name = '-Q3 "review" it\'s ünï ☃.final.ppt';
        const outName = '-out dir "x" ö';
        fs.copyFileSync(path.join(FIXTURES, 'SampleShow.ppt'), path.join(work, name));
        fs.mkdirSync(path.join(work, outName));
        fs.writeFileSync(path.join(work, outName, 'output.swf'), OLD_MOVIE);
        try {
            // Relative names after "--", from the folder that holds them.
            const r = await convert(['--', name, outName], {env: home.env, cwd: work});
            assert.equal(r.status, 0, r.stderr);
            const out = path.join(work, outName);
            assert.deepEqual(fs.readdirSync(out).sort(), ['-Q3 "review" it\'s ünï ☃.htm', 'output.swf']);
            assert.deepEqual(fs.readFileSync(path.join(out, '-Q3 "review" it\'s ünï ☃.htm')), expectedPage());
            assert.notEqual(fs.readFileSync(path.join(out, 'output.swf'), 'utf8'), OLD_MOVIE);
            assert.ok(fs.existsSync(path.join(work, name)), 'the presentation stays');
            // Without "--" the dash reads as an option.
            const refused = await convert([name, outName], {env: home.env, cwd: work});
            assert.equal(refused.status, 2);
            assert.match(refused.stderr, /unknown option/);
        } finally {
            removeDir(home.root);
            removeDir(work);
        }
    });
});

describe('command line', {concurrency: 4}, () => {
    test('--help, and wrong command lines', async () => {
        const home = makeHome();
        const deck = path.join(FIXTURES, 'SampleShow.ppt');
        try {
            const help = await convert(['--help'], {env: home.env});
            assert.equal(help.status, 0);
            assert.match(help.stdout, /^Usage: tevrano-convert PRESENTATION OUTPUT_FOLDER \[--speed N\]/);
            // Every input the program takes, the root that must exist, every exit status.
            assert.match(help.stdout, /\(\.ppt, \.pptx, \.pps, \.ppsx, \.pot, \.potx or \.odp\)/);
            assert.match(help.stdout, /ROOT must exist/);
            assert.match(help.stdout.replace(/\s+/g, ' '), /Exit status: 0 when .* 1 when .* 2 for .* 3 with --into when every presentation was tried and some of them failed/);
            const cases = [
                [[], /expected PRESENTATION and OUTPUT_FOLDER/],
                [[deck], /expected PRESENTATION and OUTPUT_FOLDER/],
                [[deck, home.root, '--speed'], /--speed needs a value/],
                [[deck, home.root, '--speed', 'fast'], /^Please input number!$/m],
                [[deck, home.root, '--speed', ''], /^Please input number!$/m],
                [[deck, home.root, '--speed', '95'], /^Please input number between 20-90!$/m],
                [[deck, home.root, '--speed=19.4'], /^Please input number between 20-90!$/m],
                [[deck, home.root, '--speed', '99999999999'], /^Please input number between 20-90!$/m],
                [[deck, home.root, '--speed', '50;system("id")'], /^Please input number!$/m],
                [[deck, home.root, '--frobnicate'], /unknown option '--frobnicate'/],
            ];
            for (const [args, expected] of cases) {
                const r = await convert(args, {env: home.env});
                assert.equal(r.status, 2, args.join(' '));
                assert.match(r.stderr, expected, args.join(' '));
            }
            // Nothing was staged by any of them.
            assert.ok(!fs.existsSync(home.scriptDir));
        } finally {
            removeDir(home.root);
        }
    });

    test('--preview with an input that never ends a line ends the preview, reading little', async () => {
        const home = makeHome();
        const out = tempDir();
        const bin = tempDir('tevrano-bin-');
        fs.writeFileSync(path.join(bin, 'xdg-open'), '#!/bin/sh\nexit 0\n', {mode: 0o755});
        const zero = fs.openSync('/dev/zero', 'r');
        try {
            let serving = 0;
            let stuck = false;
            const r = await run(CONVERTER, ['--preview', path.join(FIXTURES, 'SampleShow.ppt'), out], {
                env: {...home.env, PATH: `${bin}:${process.env.PATH}`},
                stdin: zero,
                watch: (child, stderr) => {
                    if (!serving && stderr.includes('served until you press Enter')) serving = Date.now();
                    if (serving && !stuck && Date.now() - serving > 20000) {
                        stuck = true;
                        child.kill('SIGKILL');
                    }
                },
            });
            assert.ok(!stuck, 'the preview read on and on');
            assert.equal(r.status, 0, r.stderr);
            assert.match(r.stderr, /served until you press Enter/);
            assert.deepEqual(fs.readdirSync(home.runtime).filter((n) => n.startsWith('tevrano-')), [],
                'its page went with the preview');
        } finally {
            fs.closeSync(zero);
            removeDir(home.root);
            removeDir(out);
            removeDir(bin);
        }
    });

    test('two conversions of one user at once: the second waits and says so', async () => {
        const home = makeHome();
        const outA = tempDir();
        const outB = tempDir();
        try {
            let startedB;
            const bStarted = new Promise((resolve) => { startedB = resolve; });
            let launched = false;
            const a = convert([path.join(FIXTURES, '60003.ppt'), outA], {
                env: home.env,
                onStderr: (text) => {
                    if (!launched && text.includes('Opening')) {
                        launched = true;
                        startedB(convert([path.join(FIXTURES, 'SampleShow.ppt'), outB], {env: home.env}));
                    }
                },
            });
            const ra = await a;
            const rb = await (await bStarted);
            assert.equal(ra.status, 0, ra.stderr);
            assert.equal(rb.status, 0, rb.stderr);
            assert.match(rb.stderr, /Waiting for another conversion to finish/);
            // Each movie has its own deck's pictures: 6 and 2.
            assert.equal(walkSwf(fs.readFileSync(path.join(outA, 'output.swf'))).pictures.length, 6);
            assert.equal(walkSwf(fs.readFileSync(path.join(outB, 'output.swf'))).pictures.length, 2);
        } finally {
            removeDir(home.root);
            removeDir(outA);
            removeDir(outB);
        }
    });

    test('an interrupted conversion ends LibreOffice and leaves no temporary files', async () => {
        // The pictures are made side by side and take a moment only: that interrupt goes at once.
        for (const [sig, after, delay] of [['SIGINT', 'Opening', 300], ['SIGTERM', 'Exporting slide 2 of', 0]]) {
            const home = makeHome();
            const out = tempDir();
            try {
                let sent = false;
                let pid = 0;
                const cmdlines = [];
                const r = await run(CONVERTER, [path.join(FIXTURES, '37625.ppt'), out], {
                    env: home.env,
                    onStderr: (stderr, child) => {
                        // Once the office runs (or the pictures are being made), interrupt.
                        if (!sent && stderr.includes(after)) {
                            sent = true;
                            pid = child.pid;
                            cmdlines.push(...processes().filter((p) => p.ppid === child.pid &&
                                p.name === 'soffice.bin').map((p) => p.cmdline));
                            setTimeout(() => child.kill(sig), delay);
                        }
                    },
                });
                assert.equal(r.signal, sig, r.stderr);
                assert.ok(!r.stderr.includes('Convert complete!'), r.stderr);
                assert.ok(!r.stderr.includes('Not find MS PowerPoint'), r.stderr);
                assert.deepEqual(fs.readdirSync(home.tmp), [], 'temporary files left behind');
                assert.deepEqual(officeSocketsOf(pid, cmdlines), [], 'the office\'s sockets stayed');
                // LibreOffice is started with its profile under TMPDIR.
                assert.deepEqual(processesMentioning(home.tmp), [], 'LibreOffice still runs');
                assert.ok(!fs.existsSync(path.join(out, '37625.htm')), 'no page after the interrupt');
                // The lock went with the program: the next conversion in this home works.
                const again = await convert([path.join(FIXTURES, 'SampleShow.ppt'), out], {env: home.env});
                assert.equal(again.status, 0, again.stderr);
                assert.deepEqual(fs.readdirSync(home.tmp), []);
            } finally {
                removeDir(home.root);
                removeDir(out);
            }
        }
    });
});
