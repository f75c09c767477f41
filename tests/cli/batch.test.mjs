// tevrano-convert --into ROOT DECK...: every deck into ROOT/<base name>/ with one office for
// all, one result line per deck, on after a failure; the office that dies or hangs on a deck;
// the converter killed outright.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {
    CONVERTER, DECKS, FIXTURES, convert, expectedFrames, expectedPage, makeHome, officePipeName,
    officeSocketsOf, processes, removeDir, run, strayOffices, tempDir, walkSwf,
} from './lib.mjs';

// The offices (soffice.bin) that are children of `parent` now.
function officesOf(parent) {
    return processes().filter((p) => p.name === 'soffice.bin' && p.ppid === parent);
}

// Of those, the ones that answer on their pipe (a first start with a new profile begins with a
// process that ends at once to be started again).
function answeringOfficesOf(parent) {
    return officesOf(parent).filter(({cmdline}) => {
        const name = officePipeName(cmdline);
        return name && fs.existsSync(`/tmp/OSL_PIPE_${process.getuid()}_${name}`);
    }).map((p) => p.pid);
}

// Runs the converter; `watch(child, stderr)` is called every 20 ms while it runs.
const runWatched = (args, env, watch) => run(CONVERTER, args, {env, watch});

function assertConverted(folder, deck, slides) {
    const base = deck.slice(0, deck.indexOf('.'));
    assert.deepEqual(fs.readdirSync(folder).sort(), [base + '.htm', 'output.swf'].sort(), folder);
    assert.deepEqual(fs.readFileSync(path.join(folder, base + '.htm')), expectedPage());
    const swf = walkSwf(fs.readFileSync(path.join(folder, 'output.swf')));
    assert.equal(swf.frameCount, expectedFrames(slides, 50), deck);
    assert.equal(swf.pictures.length, slides, deck);
}

describe('batch conversion', {concurrency: 3}, () => {
    test('every fixture deck with the encrypted and a corrupt one: one office, one line each', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const corrupt = path.join(src, 'corrupt.ppt');
        fs.writeFileSync(corrupt, fs.readFileSync(path.join(FIXTURES, '60003.ppt')).subarray(0, 40000));
        const good = Object.keys(DECKS);
        const decks = [
            ...good.slice(0, 3).map((d) => path.join(FIXTURES, d)),
            path.join(FIXTURES, 'Password_Protected-np-hello.ppt'),
            ...good.slice(3).map((d) => path.join(FIXTURES, d)),
            corrupt,
        ];
        try {
            const offices = new Set();
            const r = await runWatched(['--into', root, ...decks], home.env, (child) => {
                for (const pid of answeringOfficesOf(child.pid)) offices.add(pid);
            });
            assert.equal(r.status, 1, r.stderr);
            assert.equal(offices.size, 1, `one office serves every deck: ${[...offices]}`);
            const lines = r.stdout.trimEnd().split('\n');
            assert.equal(lines.length, decks.length, r.stdout);
            decks.forEach((deck, i) => {
                const base = path.basename(deck).split('.')[0];
                if (deck.endsWith('Password_Protected-np-hello.ppt')) {
                    assert.match(lines[i], new RegExp(`^failed: ${deck}: Not find MS PowerPoint.*protected by a password`));
                } else if (deck === corrupt) {
                    assert.match(lines[i], new RegExp(`^failed: ${deck}: Not find MS PowerPoint.*does not recognize its format`));
                } else {
                    assert.equal(lines[i], `converted: ${deck} -> ${path.join(root, base)}/output.swf`);
                    assertConverted(path.join(root, base), path.basename(deck), DECKS[path.basename(deck)]);
                }
            });
            // A failed deck still gets its page, as in the wizard, and keeps no movie.
            assert.deepEqual(fs.readdirSync(path.join(root, 'corrupt')), ['corrupt.htm']);
            // The next run works.
            const again = await convert(['--into', root, path.join(FIXTURES, 'SampleShow.ppt')], {env: home.env});
            assert.equal(again.status, 0, again.stderr);
            assert.deepEqual(fs.readdirSync(home.tmp), [], 'temporary files left behind');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('wrong command lines are refused before anything runs', async () => {
        const home = makeHome();
        const root = tempDir();
        const other = tempDir();
        const twin = path.join(other, 'SampleShow.ppt');
        fs.copyFileSync(path.join(FIXTURES, 'WithMaster.ppt'), twin);
        const deck = path.join(FIXTURES, 'SampleShow.ppt');
        try {
            const cases = [
                [['--into', root, deck, twin], /'.*SampleShow\.ppt' and '.*SampleShow\.ppt' would both go to '.*\/SampleShow'/],
                [['--into', root, deck, path.join(FIXTURES, 'SampleShow.ppt')], /would both go to/],
                [['--into', root], /expected at least one PRESENTATION/],
                [['--into', path.join(root, 'missing'), deck], /^Must choose a folder for output\.$/m],
                [['--into', root, deck, path.join(root, 'no.ppt')], /^Please choose a PowerPoint file for convert!$/m],
                [['--into', root, '--speed', '10', deck], /^Please input number between 20-90!$/m],
                [['--into', root, '--time-limit', '0', deck], /--time-limit takes seconds/],
                [[deck, root, '--time-limit', 'soon'], /--time-limit takes seconds/],
            ];
            for (const [args, expected] of cases) {
                const r = await convert(args, {env: home.env});
                assert.equal(r.status, 2, args.join(' '));
                assert.match(r.stderr, expected, args.join(' '));
                assert.equal(r.stdout, '');
            }
            assert.deepEqual(fs.readdirSync(root), [], 'no folder was made');
            assert.ok(!fs.existsSync(home.scriptDir), 'nothing was staged');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(other);
        }
    });

    test('an office killed in the middle of a deck is started again and the deck converts', async () => {
        const home = makeHome();
        const root = tempDir();
        try {
            const killed = new Set();
            const offices = new Set();
            const r = await runWatched(['--into', root, path.join(FIXTURES, '37625.ppt'),
                path.join(FIXTURES, 'SampleShow.ppt')], home.env, (child, stderr) => {
                const answering = answeringOfficesOf(child.pid);
                for (const pid of answering) offices.add(pid);
                if (killed.size === 0 && stderr.includes('Opening') && answering.length) {
                    // Once the office works on the deck.
                    setTimeout(() => process.kill(answering[0], 'SIGKILL'), 300);
                    killed.add(answering[0]);
                }
            });
            assert.equal(r.status, 0, r.stderr);
            assert.equal(killed.size, 1);
            assert.equal(offices.size, 2, 'one new office after the killed one, for both decks');
            assertConverted(path.join(root, '37625'), '37625.ppt', 29);
            assertConverted(path.join(root, 'SampleShow'), 'SampleShow.ppt', 2);
        } finally {
            removeDir(home.root);
            removeDir(root);
        }
    });

    test('a deck on which the office hangs is ended at the limit and the decks after it convert', async () => {
        const home = makeHome();
        const root = tempDir();
        const decks = ['SampleShow.ppt', '60003.ppt', 'WithMaster.ppt'].map((d) => path.join(FIXTURES, d));
        try {
            // While the second deck is converted, every office of the converter freezes.
            const frozen = new Set();
            const start = Date.now();
            const r = await runWatched(['--time-limit', '8', '--into', root, ...decks], home.env,
                (child, stderr) => {
                    if (!stderr.includes('[2/3]') || stderr.includes('[3/3]')) return;
                    for (const pid of answeringOfficesOf(child.pid)) {
                        if (!frozen.has(pid)) {
                            process.kill(pid, 'SIGSTOP');
                            frozen.add(pid);
                        }
                    }
                });
            const took = (Date.now() - start) / 1000;
            assert.equal(r.status, 1, r.stderr);
            const lines = r.stdout.trimEnd().split('\n');
            assert.equal(lines.length, 3, r.stdout);
            assert.match(lines[0], /^converted: .*SampleShow\.ppt/);
            assert.match(lines[1], /^failed: .*60003\.ppt: Not find MS PowerPoint.*LibreOffice did not (finish|answer) within 8 seconds/);
            assert.match(lines[2], /^converted: .*WithMaster\.ppt/);
            assert.equal(frozen.size, 2, 'the frozen office was ended and started again once');
            assert.ok(took < 60, `the hung deck held the others up for ${took} s`);
            assertConverted(path.join(root, 'WithMaster'), 'WithMaster.ppt', 2);
        } finally {
            removeDir(home.root);
            removeDir(root);
        }
    });

    test('a converter killed outright takes its office with it, and the next start sweeps what it left', async () => {
        const home = makeHome();
        const root = tempDir();
        try {
            let office = 0;
            let killed = 0;
            const cmdlines = [];
            const r = await runWatched(['--into', root, path.join(FIXTURES, '37625.ppt')], home.env,
                (child, stderr) => {
                    if (office === 0 && stderr.includes('Exporting slide 2 of')) {
                        const offices = officesOf(child.pid);
                        [office] = offices.map((p) => p.pid);
                        cmdlines.push(...offices.map((p) => p.cmdline));
                        killed = child.pid;
                        child.kill('SIGKILL');
                    }
                });
            assert.equal(r.signal, 'SIGKILL');
            assert.ok(office > 0, 'an office ran');
            assert.deepEqual(await strayOffices(home.tmp), [], 'the office outlived its converter');
            // A killed converter cannot clean up: its run folder and its office's sockets
            // stay until the next start of a converter of this user, which removes them.
            assert.equal(fs.readdirSync(home.tmp).filter((n) => n.includes(`-${killed}-`)).length, 1);
            // Its pipe's socket at least (its single-instance one too, once the office made it).
            assert.ok(officeSocketsOf(killed, cmdlines).length >= 1);
            // The office may still be closing its sockets as it ends: the next start comes once
            // it is gone for good.
            for (let i = 0; i < 500 && fs.existsSync(`/proc/${office}`); i++)
                await new Promise((r) => setTimeout(r, 20));
            const next = await run(CONVERTER, ['--into', root, path.join(FIXTURES, 'SampleShow.ppt')], {env: home.env});
            assert.equal(next.status, 0, next.stderr);
            assert.deepEqual(fs.readdirSync(home.tmp), [], 'the next start left the leftovers');
            assert.deepEqual(officeSocketsOf(killed, cmdlines), []);
        } finally {
            removeDir(home.root);
            removeDir(root);
        }
    });
});
