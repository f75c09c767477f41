// The converter's offices over and over: a short deck starts one office and a long one the
// pool; the exit status is the result's, run after run, however the offices end; batches of
// decks of different lengths end with their summary line every time; a converter that runs out
// of address space for threads fails as an ordinary failure. With TEVRANO_HEAVY_TESTS set (the
// build's -DTEVRANO_HEAVY_TESTS=ON) every repetition runs many more times.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {
    CONVERTER, FIXTURES, convert, flatDeck, makeHome, officePipeName, processes, removeDir, run, tempDir,
} from './lib.mjs';

const HEAVY = Boolean(process.env.TEVRANO_HEAVY_TESTS);
const rounds = (light, heavy) => (HEAVY ? heavy : light);

// The offices of `parent` that answer on their pipe now (a first start with a new profile
// begins with a process that ends at once to be started again).
function answeringOfficesOf(parent) {
    return processes().filter((p) => p.name === 'soffice.bin' && p.ppid === parent).filter(({cmdline}) => {
        const name = officePipeName(cmdline);
        return name && fs.existsSync(`/tmp/OSL_PIPE_${process.getuid()}_${name}`);
    }).map((p) => p.pid);
}

// Runs the converter and gathers every office of it that answered while it ran.
async function convertCountingOffices(args, env) {
    const seen = new Set();
    const r = await run(CONVERTER, args, {env, watch: (child) => answeringOfficesOf(child.pid).forEach((pid) => seen.add(pid))});
    return {...r, offices: seen.size};
}

describe('the offices of a run', {concurrency: false}, () => {
    test('a short deck starts one office, a long one the pool; the lines name no pool number', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const short = await convertCountingOffices(['--offices', '4', path.join(FIXTURES, 'SampleShow.ppt'), out], home.env);
            assert.equal(short.status, 0, short.stderr);
            assert.equal(short.offices, 1, 'a 2-slide deck needs one office');
            assert.match(short.stderr, /^tevrano-convert: LibreOffice wrote slides 1 to 2 of 2 \([\d.]+ s to [\d.]+ s\)$/m);
            const long = await convertCountingOffices(['--offices', '4', path.join(FIXTURES, '37625.ppt'), out], home.env);
            assert.equal(long.status, 0, long.stderr);
            assert.ok(long.offices >= 2, `a long deck has the pool's help: ${long.offices} offices`);
            const ranges = [...long.stderr.matchAll(/LibreOffice wrote slides (\d+) to (\d+) of 29/g)];
            assert.ok(ranges.length > 1, long.stderr);
            for (const r of [short, long])
                assert.doesNotMatch(r.stderr, /LibreOffice \d/, 'no pool number');
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('the exit status is the result\'s, run after run, however the offices end', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            // The long deck has every office of the pool at work until its end.
            for (let i = 0; i < rounds(4, 150); i++) {
                const deck = i % 4 === 3 ? 'SampleShow.ppt' : '37625.ppt';
                const r = await convert(['--offices', '4', path.join(FIXTURES, deck), out], {env: home.env});
                assert.equal(r.signal, null, `run ${i} (${deck}): ${r.stderr}`);
                assert.equal(r.status, 0, `run ${i} (${deck}): ${r.stderr}`);
                assert.match(r.stdout, /^Movie: .*output\.swf$/m);
                assert.ok(fs.statSync(path.join(out, 'output.swf')).size > 0);
            }
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('batches of decks of different lengths end with their summary line, every time', async () => {
        const home = makeHome();
        const work = tempDir();
        const flat = path.join(work, 'flat.odp');
        fs.writeFileSync(flat, flatDeck(Array.from({length: 40}, (_, i) => ({colour: i % 2 ? '#204080' : '#804020'}))));
        const decks = [path.join(FIXTURES, '37625.ppt'), path.join(FIXTURES, '60003.ppt'), path.join(FIXTURES, 'SampleShow.ppt'), flat];
        try {
            for (let round = 0; round < rounds(1, 8); round++) {
                for (const jobs of [['--jobs', '2'], ['--jobs', '4'], []]) {
                    const root = path.join(work, `root-${round}-${jobs.join('')}`);
                    fs.mkdirSync(root);
                    const r = await convert([...jobs, '--offices', '4', '--into', root, ...decks], {env: home.env});
                    const what = `round ${round}, ${jobs.join(' ') || 'default'}: ${r.stderr}`;
                    assert.equal(r.signal, null, what);
                    assert.equal(r.status, 0, what);
                    assert.match(r.stdout, /^summary: 4 converted, 0 failed, 0 skipped, of 4 in [\d.]+ s$/m, what);
                    removeDir(root);
                }
            }
        } finally {
            removeDir(home.root);
            removeDir(work);
        }
    });

    test('a converter short of address space for its threads fails as an ordinary failure', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            // Too little for all its threads, LibreOffice's included, at different moments.
            for (const limit of [800, 1000, 1200]) {
                const r = await run('prlimit', [`--as=${limit * 1024 * 1024}`, CONVERTER, '--offices', '4',
                    path.join(FIXTURES, '37625.ppt'), out], {env: home.env});
                const what = `${limit} MiB: ${r.stderr}`;
                // Poppler's allocator ends the process when an allocation fails ("Out of
                // memory", then abort), which no caller can catch; that is the one abort allowed.
                if (r.signal === 'SIGABRT' && /^Out of memory$/m.test(r.stderr)) {
                    assert.doesNotMatch(r.stderr, /terminate called|std::system_error/, what);
                    continue;
                }
                assert.equal(r.signal, null, what);
                assert.ok(r.status === 0 || r.status === 1, `exit status ${r.status}, ${what}`);
                assert.doesNotMatch(r.stderr, /terminate called|std::system_error/, what);
                if (r.status === 1)
                    assert.match(r.stderr, /^cause: /m, what);
            }
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });
});
