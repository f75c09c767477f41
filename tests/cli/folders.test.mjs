// Whose outputs a folder holds: one conversion at a time in a folder (two runs into one, a
// batch and the single form), a list line that names no file, --resume that knows what was
// asked for, the temporaries of a killed run, names that would give hidden files, a video that
// cannot be written, and the exit statuses of a batch with failed decks, its failed list and
// its report.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {spawnSync} from 'node:child_process';
import {describe, test} from 'node:test';
import {CONVERTER, FIXTURES, convert, makeHome, removeDir, run, tempDir, walkSwf} from './lib.mjs';

function copy(dir, fixture, name) {
    const to = path.join(dir, name);
    fs.copyFileSync(path.join(FIXTURES, fixture), to);
    return to;
}

// The chapters of a video, by ffprobe.
function chapters(video) {
    const r = spawnSync('ffprobe', ['-v', 'error', '-show_chapters', '-of', 'json', video], {encoding: 'utf8'});
    assert.equal(r.status, 0, r.stderr);
    return JSON.parse(r.stdout).chapters.length;
}

const pictures = (folder) => walkSwf(fs.readFileSync(path.join(folder, 'output.swf'))).pictures.length;

const summaryOf = (stdout) => stdout.trimEnd().split('\n').pop().replace(/ in .*/, '');

// Names that a replacement of the converter's leaves while it writes (support/ReplaceFile).
const temporary = (name) => `.${name}.tmp-${crypto.randomBytes(3).toString('hex')}`;

// A file that a run ended a while ago left half written.
function plant(file) {
    fs.writeFileSync(file, 'half');
    const past = new Date(Date.now() - 60 * 1000);
    fs.utimesSync(file, past, past);
}

describe('one conversion a folder', {concurrency: 2}, () => {
    // The first run converts a long deck with its video; the second, started while the first
    // holds the folder, a short deck of the same name into the same folder.
    const cases = [
        ['two batches into one root', (root, deck) => ['--into', root, '--video', '--hold', '0.1', deck]],
        ['a batch and then the single form into its deck folder', (root, deck) => [deck, path.join(root, 'talk'), '--video', '--hold', '0.1']],
    ];
    for (const [what, second] of cases) {
        test(`${what}: the second waits, and the folder holds the outputs of one conversion`, async () => {
            const homes = [makeHome(), makeHome()];
            const root = tempDir();
            const a = tempDir();
            const b = tempDir();
            const long = copy(b, '37625.ppt', 'talk.ppt');
            const short = copy(a, 'SampleShow.ppt', 'talk.ppt');
            const folder = path.join(root, 'talk');
            try {
                let secondRun;
                let started = false;
                const first = await run(CONVERTER, ['--into', root, '--video', '--hold', '0.1', long], {
                    env: homes[0].env,
                    onStderr: (stderr) => {
                        // The first holds the folder once it stages.
                        if (started || !stderr.includes('Staging the interpreter kit')) return;
                        started = true;
                        fs.mkdirSync(folder, {recursive: true});
                        secondRun = convert(second(root, short), {env: homes[1].env});
                    },
                });
                assert.equal(first.status, 0, first.stderr);
                assert.ok(started, first.stderr);
                const later = await secondRun;
                assert.equal(later.status, 0, later.stderr);
                // The second conversion, whole: the short deck's movie and its video.
                assert.equal(pictures(folder), 2);
                assert.equal(chapters(path.join(folder, 'talk.mp4')), 2);
                                assert.deepEqual(fs.readdirSync(folder).sort(),
                    ['output.swf', 'talk.htm', 'talk.mp4', 'talk.poster.jpg', 'talk.video.htm', 'talk.vtt']);
                assert.match(later.stderr, /Waiting for another conversion to finish \(.*\/talk\/\.tevrano\.lock is locked\)/);
            } finally {
                for (const home of homes) removeDir(home.root);
                for (const dir of [root, a, b]) removeDir(dir);
            }
        });
    }
});

describe('what a batch is told and what it says', {concurrency: 3}, () => {
    test('a list line that holds a NUL byte fails on its own, and nothing is written into the folder it names', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const long = copy(src, '60003.ppt', 'long.ppt');
        const good = copy(src, 'SampleShow.ppt', 'good.ppt');
        // An older movie of "precious", which must stay.
        const precious = path.join(root, 'precious');
        fs.mkdirSync(precious);
        const oldMovie = crypto.randomBytes(4096);
        fs.writeFileSync(path.join(precious, 'output.swf'), oldMovie);
        const list = path.join(src, 'list.txt');
        fs.writeFileSync(list, Buffer.concat([
            Buffer.from(`${long}\0/x/precious.ppt\n`),
            Buffer.from(`${long}\\000/y/precious.ppt\n`),
            Buffer.from(`${good}\n`),
        ]));
        try {
            const r = await convert(['--into', root, '--list', list], {env: home.env});
            assert.equal(r.status, 3, r.stderr);
            assert.equal(summaryOf(r.stdout), 'summary: 1 converted, 2 failed, 0 skipped, of 3');
            for (const [line, after] of [[1, '/x/precious.ppt'], [2, '/y/precious.ppt']]) {
                const expected = `failed: ${long}\\000${after}: its name holds the byte 0 (NUL, after '${long}'), ` +
                    `which no file name holds ('${list}', line ${line})`;
                assert.ok(r.stdout.split('\n').includes(expected), `${expected}\nin\n${r.stdout}`);
            }
            assert.deepEqual(fs.readFileSync(path.join(precious, 'output.swf')), oldMovie);
            assert.deepEqual(fs.readdirSync(precious), ['output.swf']);
            assert.deepEqual(fs.readdirSync(root).sort(), ['good', 'precious']);
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('every deck tried and some failed: status 3, the failed ones listed for a later --list, the others kept', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const good = copy(src, 'SampleShow.ppt', 'good.ppt');
        // A damaged deck whose name ends in a blank, which the list must keep.
        const damaged = path.join(src, 'damaged.ppt ');
        fs.writeFileSync(damaged, fs.readFileSync(path.join(FIXTURES, '60003.ppt')).subarray(0, 30000));
        const locked = path.join(FIXTURES, 'Password_Protected-np-hello.ppt');
        const failed = path.join(src, 'failed.txt');
        fs.writeFileSync(failed, 'what an earlier run left\n');
        try {
            const r = await convert(['--jobs', '2', '--into', root, '--failed-list', failed, locked, good, damaged], {env: home.env});
            assert.equal(r.status, 3, r.stderr);
            assert.equal(summaryOf(r.stdout), 'summary: 1 converted, 2 failed, 0 skipped, of 3');
            // In the order of the command line, each as the list reads it back.
            assert.equal(fs.readFileSync(failed, 'utf8'), `${locked}\n${damaged.slice(0, -1)}\\ \n`);
            assert.ok(fs.existsSync(path.join(root, 'good', 'output.swf')));
            // A later run takes the list and tries exactly those again.
            const again = await convert(['--into', root, '--list', failed, '--failed-list', failed], {env: home.env});
            assert.equal(again.status, 3, again.stderr);
            assert.equal(summaryOf(again.stdout), 'summary: 0 converted, 2 failed, 0 skipped, of 2');
            assert.match(again.stdout, /^failed: .*damaged\.ppt : .*LibreOffice does not recognize its format/m);
            // None failed: the list is empty, and the status 0.
            const none = await convert(['--into', root, '--resume', '--failed-list', failed, good], {env: home.env});
            assert.equal(none.status, 0, none.stderr);
            assert.equal(fs.readFileSync(failed, 'utf8'), '');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('a report or a failed list that cannot be written fails the run, and the conversions stay', async () => {
        const home = makeHome();
        const root = tempDir();
        const deck = path.join(FIXTURES, 'SampleShow.ppt');
        const cases = [
            [['--report', '/dev/full'], /^tevrano-convert: the report could not be written: No space left on device$/m],
            [['--report', '/proc/version'], /^tevrano-convert: the report could not be written: /m],
        ];
        try {
            for (const [options, message] of cases) {
                removeDir(path.join(root, 'SampleShow'));
                const r = await convert(['--into', root, ...options, deck], {env: home.env});
                assert.equal(r.status, 1, `${options.join(' ')}: ${r.stderr}`);
                assert.match(r.stderr, message);
                assert.match(r.stdout, /^converted: /m);
                assert.ok(fs.existsSync(path.join(root, 'SampleShow', 'output.swf')), options.join(' '));
            }
            // A failed list that cannot be made where it goes is refused before anything runs.
            removeDir(path.join(root, 'SampleShow'));
            const r = await convert(['--into', root, '--failed-list', '/proc/failed.txt', deck], {env: home.env});
            assert.equal(r.status, 2);
            assert.match(r.stderr, /^Cannot write the failed list\.\ncause: '\/proc\/failed\.txt': No such file or directory$/m);
            assert.deepEqual(fs.readdirSync(root), []);
        } finally {
            removeDir(home.root);
            removeDir(root);
        }
    });
});

describe('--resume knows what was asked for', {concurrency: 2}, () => {
    test('a folder without the video or the web player is converted again, one with all of it is skipped, and temporaries left behind go', async () => {
        const home = makeHome();
        const root = tempDir();
        const src = tempDir();
        const deck = copy(src, 'SampleShow.ppt', 'deck.ppt');
        const folder = path.join(root, 'deck');
        const status = (r) => r.stdout.split('\n')[0].split(':')[0];
        try {
            const first = await convert(['--into', root, '--resume', deck], {env: home.env});
            assert.equal(status(first), 'converted', first.stderr);
            for (const options of [['--video', '--hold', '0.1'], ['--web-player']]) {
                const r = await convert(['--into', root, '--resume', ...options, deck], {env: home.env});
                assert.equal(r.status, 0, r.stderr);
                assert.equal(status(r), 'converted', `${options}: ${r.stdout}`);
                const again = await convert(['--into', root, '--resume', ...options, deck], {env: home.env});
                assert.equal(status(again), 'skipped', `${options}: ${again.stdout}`);
            }
            assert.ok(fs.existsSync(path.join(folder, 'deck.video.htm')));
            assert.ok(fs.existsSync(path.join(folder, 'deck.player.htm')));
            // A video older than the movie is of a conversion before this one.
            const past = new Date(Date.now() - 3600 * 1000);
            fs.utimesSync(path.join(folder, 'deck.mp4'), past, past);
            const older = await convert(['--into', root, '--resume', '--video', '--hold', '0.1', deck], {env: home.env});
            assert.equal(status(older), 'converted', older.stdout);

            // What a killed run left half written in the folder, and what is not the converter's.
            const left = ['output.swf', 'deck.htm', 'deck.mp4', 'deck.poster.jpg', 'deck.video.htm'].map(temporary);
            const ruffleLeft = temporary('ruffle.js');
            const others = ['.notes.txt.tmp-abcdef', 'notes.txt', '.output.swf.tmp-toolong1'];
            for (const name of [...left, ...others]) plant(path.join(folder, name));
            plant(path.join(folder, 'ruffle', ruffleLeft));
            const skipped = await convert(['--into', root, '--resume', deck], {env: home.env});
            assert.equal(status(skipped), 'skipped', skipped.stdout);
            for (const name of left) assert.ok(!fs.existsSync(path.join(folder, name)), name);
            assert.ok(!fs.existsSync(path.join(folder, 'ruffle', ruffleLeft)));
            for (const name of others) assert.ok(fs.existsSync(path.join(folder, name)), name);
            assert.ok(!fs.existsSync(path.join(folder, '.tevrano.lock')), 'the lock stays behind');
        } finally {
            removeDir(home.root);
            removeDir(root);
            removeDir(src);
        }
    });

    test('the single form sweeps its own temporaries only', async () => {
        const home = makeHome();
        const out = tempDir();
        const deck = path.join(FIXTURES, 'SampleShow.ppt');
        const ours = [temporary('output.swf'), temporary('SampleShow.htm')];
        const others = [temporary('Other.htm'), temporary('holiday.jpg')];
        for (const name of [...ours, ...others]) plant(path.join(out, name));
        try {
            const r = await convert([deck, out], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            assert.deepEqual(fs.readdirSync(out).sort(), [...others, 'SampleShow.htm', 'output.swf'].sort());
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });
});

describe('names and places that cannot be written', {concurrency: 3}, () => {
    test('a deck whose name begins with a dot is refused in both forms', async () => {
        const home = makeHome();
        const out = tempDir();
        const src = tempDir();
        const hidden = copy(src, 'SampleShow.ppt', '.hidden.ppt');
        const cases = [
            [[hidden, out], /^tevrano-convert: '.*\/\.hidden\.ppt' has no name for the page \(it begins with a dot\)$/m],
            [['--into', out, hidden], /^tevrano-convert: '.*\/\.hidden\.ppt' has no name for a folder \(it begins with a dot\)$/m],
        ];
        try {
            for (const [args, expected] of cases) {
                const r = await convert(args, {env: home.env});
                assert.equal(r.status, 2, args.join(' '));
                assert.match(r.stderr, expected);
                assert.deepEqual(fs.readdirSync(out), []);
            }
        } finally {
            removeDir(home.root);
            removeDir(out);
            removeDir(src);
        }
    });

    test('a video that cannot be written where it goes is said before the movie is replaced', async () => {
        const home = makeHome();
        const out = tempDir();
        const deck = path.join(FIXTURES, 'SampleShow.ppt');
        const oldMovie = crypto.randomBytes(2048);
        const readOnly = path.join(out, 'kept.mp4');
        const cases = [
            // A folder that takes no new file.
            [['--video', '/proc/talk.mp4'], /^cause: checking the video: Cannot write '\/proc\/talk\.mp4': /m],
            // A read-only video of before.
            [['--video', readOnly], /^cause: checking the video: Cannot write '.*kept\.mp4': the existing file is read-only$/m],
            // A folder where the poster goes.
            [['--video', path.join(out, 'talk.mp4')], /^cause: checking the video: Cannot write '.*talk\.poster\.jpg': Is a directory$/m],
            // A folder where the page of the default video goes.
            [['--video'], /^cause: checking the video: Cannot write '.*SampleShow\.video\.htm': Is a directory$/m],
        ];
        try {
            fs.writeFileSync(path.join(out, 'output.swf'), oldMovie);
            fs.writeFileSync(readOnly, 'an old video');
            fs.chmodSync(readOnly, 0o444);
            fs.mkdirSync(path.join(out, 'talk.poster.jpg'));
            fs.mkdirSync(path.join(out, 'SampleShow.video.htm'));
            const before = fs.readdirSync(out).sort();
            for (const [options, cause] of cases) {
                const r = await convert([deck, out, ...options], {env: home.env});
                assert.equal(r.status, 1, options.join(' '));
                assert.match(r.stderr, /^The video cannot be made: Cannot write /m);
                assert.match(r.stderr, cause);
                assert.deepEqual(fs.readFileSync(path.join(out, 'output.swf')), oldMovie, options.join(' '));
                assert.deepEqual(fs.readdirSync(out).sort(), before, options.join(' '));
            }
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });
});
