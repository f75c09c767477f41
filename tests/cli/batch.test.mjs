// tevrano-convert --into ROOT: every deck into ROOT/<base name>/, several at once, each worker
// with an office and an interpreter folder of its own; one result line per deck as it ends and
// a summary; a deck that fails leaves nothing new. Lists, shares of a list, --resume and
// --report for archives spread over machines; the office that dies or hangs on a deck; the
// converter killed outright; folders in a shared root that are not ours.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {
    CONVERTER, DECKS, FIXTURES, convert, expectedFrames, expectedPage, flatDeck, makeHome, officePipeName,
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

// The result lines of a run and its summary.
function results(stdout) {
    const lines = stdout.trimEnd().split('\n');
    const summary = lines.pop();
    assert.match(summary, /^summary: \d+ converted, \d+ failed, \d+ skipped, of \d+ in [\d.]+ s$/, stdout);
    return {lines, summary};
}

// Copies of a fixture under other names, in `dir`.
function copies(dir, fixture, names) {
    return names.map((name) => {
        const to = path.join(dir, name);
        fs.copyFileSync(path.join(FIXTURES, fixture), to);
        return to;
    });
}

const report = (file) => fs.readFileSync(file, 'utf8').trimEnd().split('\n').filter(Boolean).map((l) => JSON.parse(l));

describe('batch conversion', {concurrency: 3}, () => {
    test('a parallel batch with broken decks: the others convert, each worker with its office and folder, the broken ones leave nothing new', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const corrupt = path.join(src, 'corrupt.ppt');
        fs.writeFileSync(corrupt, fs.readFileSync(path.join(FIXTURES, '60003.ppt')).subarray(0, 40000));
        const encrypted = path.join(FIXTURES, 'Password_Protected-np-hello.ppt');
        // The encrypted deck's folder holds an earlier conversion, which must stay as it was.
        const kept = path.join(root, 'Password_Protected-np-hello');
        fs.mkdirSync(kept);
        const oldMovie = crypto.randomBytes(50 * 1024);
        fs.writeFileSync(path.join(kept, 'output.swf'), oldMovie);
        fs.writeFileSync(path.join(kept, 'Password_Protected-np-hello.htm'), 'an old page');
        const good = Object.keys(DECKS).map((d) => path.join(FIXTURES, d));
        const decks = [...good.slice(0, 3), encrypted, ...good.slice(3), corrupt];
        try {
            const offices = new Set();
            let most = 0;
            const r = await runWatched(['--jobs', '3', '--offices', '3', '--into', root, ...decks], home.env, (child) => {
                const answering = answeringOfficesOf(child.pid);
                most = Math.max(most, answering.length);
                for (const pid of answering) offices.add(pid);
            });
            assert.equal(r.status, 3, r.stderr);
            const {lines, summary} = results(r.stdout);
            assert.equal(summary.replace(/ in .*/, ''), `summary: ${good.length} converted, 2 failed, 0 skipped, of ${decks.length}`);
            assert.equal(lines.length, decks.length, r.stdout);
            for (const deck of decks) {
                const line = lines.find((l) => l.includes(` ${deck}`));
                const base = path.basename(deck).split('.')[0];
                if (deck === encrypted) {
                    assert.match(line, new RegExp(`^failed: ${deck}: Not find MS PowerPoint.*protected by a password`));
                } else if (deck === corrupt) {
                    assert.match(line, new RegExp(`^failed: ${deck}: Not find MS PowerPoint.*does not recognize its format`));
                } else {
                    assert.equal(line, `converted: ${deck} -> ${path.join(root, base)}/output.swf`);
                    assertConverted(path.join(root, base), path.basename(deck), DECKS[path.basename(deck)]);
                }
            }
            assert.equal(offices.size, 3, `three offices for three workers: ${[...offices]}`);
            assert.ok(most >= 2, 'the offices work at the same time');
            // Each worker stages its own interpreter folder in the run's temporary folder; the
            // user's is left alone, and so is its lock.
            const staged = new Set([...r.stderr.matchAll(/Staging the interpreter kit in (\S+)/g)].map((m) => m[1]));
            assert.equal(staged.size, 3, [...staged].join(', '));
            for (const folder of staged) assert.match(folder, /\/tevrano-convert-[^/]+\/worker-\d\/php$/);
            assert.ok(!fs.existsSync(home.scriptDir), 'the user\'s interpreter folder was not used');
            // Nothing new behind a failed deck: no folder for the corrupt one, the old
            // conversion of the encrypted one byte for byte.
            assert.ok(!fs.existsSync(path.join(root, 'corrupt')), 'a folder of a failed deck');
            assert.deepEqual(fs.readdirSync(kept).sort(), ['Password_Protected-np-hello.htm', 'output.swf']);
            assert.deepEqual(fs.readFileSync(path.join(kept, 'output.swf')), oldMovie);
            assert.equal(fs.readFileSync(path.join(kept, 'Password_Protected-np-hello.htm'), 'utf8'), 'an old page');
            assert.deepEqual(fs.readdirSync(home.tmp), [], 'temporary files left behind');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('a long deck gives the same movie through one office and through the pool, hidden slides in their place', async () => {
        const home = makeHome();
        const work = tempDir();
        // A flat deck of 40 coloured slides, every seventh one hidden, beside a real one.
        const flat = path.join(work, 'flat.odp');
        fs.writeFileSync(flat, flatDeck(Array.from({length: 40}, (_, i) => ({
            colour: `#${(i * 6).toString(16).padStart(2, '0')}40${(255 - i * 6).toString(16).padStart(2, '0')}`,
            hidden: i % 7 === 3,
        }))));
        const cases = [[path.join(FIXTURES, '37625.ppt'), 29], [flat, 40]];
        try {
            for (const [deck, slides] of cases) {
                const out = [path.join(work, 'one'), path.join(work, 'pool')];
                out.forEach((o) => fs.mkdirSync(o, {recursive: true}));
                const one = await convert(['--offices', '1', deck, out[0]], {env: home.env});
                assert.equal(one.status, 0, one.stderr);
                const pool = await convert(['--offices', '3', deck, out[1]], {env: home.env});
                assert.equal(pool.status, 0, pool.stderr);
                assert.match(one.stderr, new RegExp(`LibreOffice wrote slides 1 to ${slides} of ${slides}`));
                const ranges = [...pool.stderr.matchAll(new RegExp(`LibreOffice wrote slides (\\d+) to (\\d+) of ${slides}`, 'g'))];
                assert.ok(ranges.length > 1, `in ranges: ${pool.stderr}`);
                assert.deepEqual(fs.readFileSync(path.join(out[1], 'output.swf')), fs.readFileSync(path.join(out[0], 'output.swf')), deck);
                assert.equal(walkSwf(fs.readFileSync(path.join(out[1], 'output.swf'))).pictures.length, slides);
                const exported = [...pool.stderr.matchAll(new RegExp(`Exporting slide (\\d+) of ${slides}`, 'g'))].map((m) => Number(m[1]));
                assert.deepEqual(exported, Array.from({length: slides}, (_, i) => i + 1), 'the progress counts the slides in order');
                out.forEach(removeDir);
            }
        } finally {
            removeDir(home.root);
            removeDir(work);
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
                [['--into', root], /expected at least one PRESENTATION \(or --list FILE\)/],
                [['--into', path.join(root, 'missing'), deck], /^Must choose a folder for output\.$/m],
                [['--into', root, deck, path.join(root, 'no.ppt')], /^Please choose a PowerPoint file for convert!$/m],
                [['--into', root, '--speed', '10', deck], /^Please input number between 20-90!$/m],
                [['--into', root, '--time-limit', '0', deck], /--time-limit takes seconds/],
                [[deck, root, '--time-limit', 'soon'], /--time-limit takes seconds/],
                [['--into', root, '--shard', '3/3', deck], /--shard 3\/3: the shares of 3 are 0 to 2/],
                [['--into', root, '--shard', '0/0', deck], /--shard 0\/0: there must be one share at least/],
                [['--into', root, '--shard', 'a/b', deck], /--shard takes I\/N, two whole numbers/],
                [['--into', root, '--shard=1', deck], /--shard takes I\/N/],
                [[deck, root, '--shard', '0/2'], /--shard goes with --into ROOT/],
                [[deck, root, '--resume'], /--resume goes with --into ROOT/],
                [['--into', root, '--jobs', '0', deck], /--jobs takes a whole number from 1 to 64/],
                [['--into', root, '--offices', '99', deck], /--offices takes a whole number from 1 to 16/],
                [['--into', root, '--list', path.join(other, 'none.txt')], /^Cannot read the list of presentations\.\ncause: '.*none\.txt': /m],
                [['--into', root, '--list', other], /^Cannot read the list of presentations\.$/m],
                [['--into', root, '--report', path.join(other, 'no', 'report.jsonl'), deck], /^Cannot write the report\.\ncause: '.*report\.jsonl': No such file or directory$/m],
                [['--into', root, '--report', other, deck], /^Cannot write the report\.\ncause: .*(folder|Is a directory)/m],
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

    test('a list with blank lines, comments, a missing deck, one listed twice and names that need escapes', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const [spaced, broken, plain] = copies(src, 'SampleShow.ppt', ['with space.ppt', 'new\nline.ppt', 'plain.ppt']);
        const [tabbed] = copies(src, 'WithMaster.ppt', ['tab\there.ppt']);
        const escaped = (p) => p.replace(/\\/g, '\\\\').replace(/\n/g, '\\n').replace(/\t/g, '\\t');
        const list = path.join(src, 'decks.txt');
        fs.writeFileSync(list, [
            '# decks of the quarter',
            '',
            `   ${spaced}   `,
            escaped(broken),
            '\t',
            `${path.join(src, 'missing.ppt')}\r`,
            `  # ${plain} is left out`,
            escaped(tabbed),
            path.join(src, '.', 'with space.ppt'),
        ].join('\n') + '\n');
        const reportFile = path.join(src, 'report.jsonl');
        try {
            const r = await convert(['--jobs', '2', '--offices', '2', '--into', root, '--list', list, '--report', reportFile], {env: home.env});
            assert.equal(r.status, 3, r.stderr);
            const {lines, summary} = results(r.stdout);
            assert.equal(summary.replace(/ in .*/, ''), 'summary: 3 converted, 1 failed, 1 skipped, of 5');
            const expected = [
                `converted: ${spaced} -> ${root}/with space/output.swf`,
                `converted: ${escaped(broken)} -> ${root}/new\\nline/output.swf`,
                `converted: ${escaped(tabbed)} -> ${root}/tab\\there/output.swf`,
                `failed: ${path.join(src, 'missing.ppt')}: No such file or directory ('${list}', line 6)`,
                `skipped: ${path.join(src, '.', 'with space.ppt')}: it is listed twice ('${list}', line 9; first on line 3)`,
            ];
            assert.deepEqual([...lines].sort(), [...expected].sort());
            // No name splits a line of the error output either.
            for (const line of r.stderr.split('\n')) assert.doesNotMatch(line, /^line(\.ppt|\/)/, line);
            assertConverted(path.join(root, 'new\nline'), 'new\nline.ppt', 2);
            assertConverted(path.join(root, 'tab\there'), 'tab\there.ppt', 2);
            assert.ok(!fs.existsSync(path.join(root, 'plain')), 'a comment was converted');
            // The report holds every name as it is, in JSON's own escapes.
            const entries = report(reportFile);
            assert.equal(entries.length, 5);
            const byDeck = Object.fromEntries(entries.map((e) => [`${e.status} ${e.deck}`, e]));
            assert.deepEqual(Object.keys(byDeck).sort(), [
                `converted ${spaced}`, `converted ${broken}`, `converted ${tabbed}`,
                `failed ${path.join(src, 'missing.ppt')}`, `skipped ${path.join(src, '.', 'with space.ppt')}`,
            ].sort());
            assert.equal(byDeck[`converted ${broken}`].folder, path.join(root, 'new\nline'));
            assert.equal(byDeck[`converted ${broken}`].slides, 2);
            assert.equal(byDeck[`converted ${broken}`].cause, null);
            assert.ok(byDeck[`converted ${broken}`].seconds > 0);
            assert.equal(byDeck[`failed ${path.join(src, 'missing.ppt')}`].slides, null);
            assert.match(byDeck[`failed ${path.join(src, 'missing.ppt')}`].cause, /No such file or directory/);
            assert.ok(!fs.readFileSync(reportFile, 'utf8').includes('\t'), 'a raw tab in the report');
            // The same list from standard input, with --resume: every deck is skipped.
            const again = await run(CONVERTER, ['--offices', '1', '--into', root, '--resume', '--list', '-'], {env: home.env, input: fs.readFileSync(list)});
            assert.equal(again.status, 3, again.stderr);
            assert.equal(results(again.stdout).summary.replace(/ in .*/, ''), 'summary: 0 converted, 1 failed, 4 skipped, of 5');
            assert.match(again.stdout, /^failed: .*missing\.ppt: No such file or directory \(standard input, line 6\)$/m);
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('three shares of one list, run one after the other with --resume and --report, convert every deck once', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const names = ['alpha', 'bravo', 'charlie', 'delta', 'echo', 'foxtrot', 'golf', 'hotel', 'india'];
        const decks = [
            ...copies(src, 'SampleShow.ppt', names.slice(0, 5).map((n) => `${n}.ppt`)),
            ...copies(src, '42474-1.ppt', names.slice(5).map((n) => `${n}.ppt`)),
        ];
        const list = path.join(src, 'all.txt');
        fs.writeFileSync(list, decks.join('\n') + '\n');
        const reversed = path.join(src, 'reversed.txt');
        fs.writeFileSync(reversed, [...decks].reverse().join('\n') + '\n');
        const reportFile = path.join(src, 'report.jsonl');
        const shareOf = {};
        try {
            for (const share of [0, 1, 2]) {
                const r = await convert(['--offices', '2', '--into', root, '--list', list, '--shard', `${share}/3`, '--resume', '--report', reportFile], {env: home.env});
                assert.equal(r.status, 0, r.stderr);
                for (const line of results(r.stdout).lines) {
                    const deck = /^converted: (\S+) -> /.exec(line)?.[1];
                    assert.ok(deck, line);
                    assert.equal(shareOf[deck], undefined, `${deck} in two shares`);
                    shareOf[deck] = share;
                }
            }
            assert.deepEqual(Object.keys(shareOf).sort(), [...decks].sort(), 'every deck in one share');
            assert.ok(new Set(Object.values(shareOf)).size > 1, 'the decks are spread');
            const entries = report(reportFile);
            assert.deepEqual(entries.map((e) => e.deck).sort(), [...decks].sort());
            assert.ok(entries.every((e) => e.status === 'converted'), JSON.stringify(entries));
            for (const deck of decks) assertConverted(path.join(root, path.basename(deck, '.ppt')), path.basename(deck), 2);
            // The same share of the list in another order is the same decks, now all skipped.
            const again = await convert(['--offices', '1', '--into', root, '--list', reversed, '--shard', '1/3', '--resume', '--report', reportFile], {env: home.env});
            assert.equal(again.status, 0, again.stderr);
            const skipped = results(again.stdout).lines.map((l) => /^skipped: (\S+): its movie '.*' is newer than it/.exec(l)?.[1]);
            assert.deepEqual(skipped.sort(), decks.filter((d) => shareOf[d] === 1).sort());
            assert.equal(report(reportFile).length, decks.length + skipped.length, 'the report grows by what the run did');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('--resume converts a deck whose movie is older than it, and skips one whose movie is newer', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const [deck] = copies(src, 'SampleShow.ppt', ['deck.ppt']);
        const movie = path.join(root, 'deck', 'output.swf');
        try {
            const first = await convert(['--offices', '1', '--into', root, '--resume', deck], {env: home.env});
            assert.equal(first.status, 0, first.stderr);
            assert.match(first.stdout, /^converted: /m);
            const minutesAgo = (m) => new Date(Date.now() - m * 60000);
            const cases = [
                // [what, the movie's age, the deck's age (minutes), the line expected]
                ['a deck changed after its movie', 10, 5, /^converted: .*deck\.ppt -> /m],
                ['a movie newer than its deck', 5, 10, /^skipped: .*deck\.ppt: its movie '.*deck\/output\.swf' is newer than it \(--resume\)$/m],
            ];
            for (const [what, movieAge, deckAge, expected] of cases) {
                fs.utimesSync(movie, minutesAgo(movieAge), minutesAgo(movieAge));
                fs.utimesSync(deck, minutesAgo(deckAge), minutesAgo(deckAge));
                const before = fs.readFileSync(movie);
                const r = await convert(['--offices', '1', '--into', root, '--resume', deck], {env: home.env});
                assert.equal(r.status, 0, `${what}: ${r.stderr}`);
                assert.match(r.stdout, expected, what);
                if (movieAge < deckAge) assert.deepEqual(fs.readFileSync(movie), before, `${what}: the movie was touched`);
                else assert.ok(fs.statSync(movie).mtime > minutesAgo(1), `${what}: no new movie`);
            }
            // A movie without its page is no finished conversion.
            fs.rmSync(path.join(root, 'deck', 'deck.htm'));
            const r = await convert(['--offices', '1', '--into', root, '--resume', deck], {env: home.env});
            assert.match(r.stdout, /^converted: /m);
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('a deck folder in the root that is a link or another user\'s is refused with its cause', async () => {
        const home = makeHome();
        const root = tempDir();
        const theirs = tempDir();
        fs.chmodSync(root, 0o1777);
        fs.symlinkSync(theirs, path.join(root, 'SampleShow'));
        fs.mkdirSync(path.join(root, 'WithMaster'));
        fs.chownSync(path.join(root, 'WithMaster'), 65534, 65534);
        const decks = ['SampleShow.ppt', 'WithMaster.ppt', '42474-1.ppt'].map((d) => path.join(FIXTURES, d));
        try {
            const r = await convert(['--offices', '2', '--into', root, ...decks], {env: home.env});
            assert.equal(r.status, 3, r.stderr);
            const {lines} = results(r.stdout);
            assert.ok(lines.includes(`failed: ${decks[0]}: '${root}/SampleShow': it is a link, not a folder of its own`), r.stdout);
            assert.ok(lines.includes(`failed: ${decks[1]}: '${root}/WithMaster': the folder belongs to another user, 'nobody' (uid 65534)`), r.stdout);
            assert.ok(lines.includes(`converted: ${decks[2]} -> ${root}/42474-1/output.swf`), r.stdout);
            assert.deepEqual(fs.readdirSync(theirs), [], 'written through the link');
            assert.deepEqual(fs.readdirSync(path.join(root, 'WithMaster')), []);
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(theirs);
        }
    });

    test('an office killed in the middle of a deck is started again and the deck converts', async () => {
        const home = makeHome();
        const root = tempDir();
        try {
            const killed = new Set();
            const offices = new Set();
            const r = await runWatched(['--offices', '1', '--into', root, path.join(FIXTURES, '37625.ppt'),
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
            const r = await runWatched(['--offices', '1', '--time-limit', '8', '--into', root, ...decks], home.env,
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
            assert.equal(r.status, 3, r.stderr);
            const {lines} = results(r.stdout);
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

    test('a converter killed outright takes its offices with it, and the next start sweeps what it left', async () => {
        const home = makeHome();
        const root = tempDir();
        try {
            let offices = [];
            let killed = 0;
            const cmdlines = [];
            const r = await runWatched(['--offices', '2', '--into', root, path.join(FIXTURES, '37625.ppt'),
                path.join(FIXTURES, '60003.ppt')], home.env,
                (child, stderr) => {
                    if (offices.length === 0 && stderr.includes('Exporting slide 2 of')) {
                        const running = officesOf(child.pid);
                        offices = running.map((p) => p.pid);
                        cmdlines.push(...running.map((p) => p.cmdline));
                        killed = child.pid;
                        child.kill('SIGKILL');
                    }
                });
            assert.equal(r.signal, 'SIGKILL');
            assert.ok(offices.length > 0, 'an office ran');
            assert.deepEqual(await strayOffices(home.tmp), [], 'an office outlived its converter');
            // A killed converter cannot clean up: its run folder and its offices' sockets stay
            // until the next start of a converter of this user, which removes them (the
            // sockets lie in the shared /tmp, where another test's converter may be first).
            assert.equal(fs.readdirSync(home.tmp).filter((n) => n.includes(`-${killed}-`)).length, 1);
            // The offices may still be closing their sockets as they end: the next start comes
            // once they are gone for good.
            for (const office of offices) {
                for (let i = 0; i < 500 && fs.existsSync(`/proc/${office}`); i++)
                    await new Promise((r) => setTimeout(r, 20));
            }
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
