// Nothing lost, ever: tevrano-convert meets a full file system (also while it writes a video or its captions), links and special files
// planted at the names it writes, a damaged interpreter kit, settings that no longer load the
// extension, a lock that cannot be taken, an odd temporary folder, folders it may not search
// and folders left open to others. Every case keeps the old files byte for byte or ends with
// a whole new one, names the real cause, and exits with the right status.
//
// Each case runs in a private home. The small file systems are tmpfs mounts made inside the
// mount namespace that private-mounts.sh gives this file, so nobody else sees them; cases
// that need one skip where that namespace cannot be had. Permission cases run the converter
// as the user nobody, since root passes every permission check.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {
    BIN_DIR, CONVERTER, FIXTURES, assertMessage, buildFailed, convert, expectedPage, makeHome,
    removeDir, run, tempDir, walkSwf,
} from './lib.mjs';

const DECK = path.join(FIXTURES, 'SampleShow.ppt');
const PAGE = 'SampleShow.htm';
const AS_NOBODY = ['--reuid=nobody', '--regid=nogroup', '--clear-groups'];

// What the user had before the conversion: a movie and a page that must survive a failure.
const OLD_MOVIE = crypto.randomBytes(100 * 1024);
const OLD_PAGE = Buffer.from('<html>the page of an earlier conversion</html>\r\n');

const names = (dir) => fs.readdirSync(dir).sort();
const modeOf = (p) => fs.statSync(p).mode & 0o777;

function sh(program, args) {
    const r = spawnSync(program, args, {encoding: 'utf8'});
    return r.status === 0 ? '' : `${program} ${args.join(' ')}: ${(r.stderr || r.error || '').toString().trim()}`;
}

// A tmpfs of `size` at the existing folder `dir` (with `inodes`: of that many files and
// folders, its root among them); the reason when it cannot be had.
function mountSmall(dir, size, inodes) {
    if (process.env.TEVRANO_PRIVATE_MOUNTS !== '1') {
        return process.env.TEVRANO_NO_MOUNTS || 'not started in a private mount namespace (private-mounts.sh)';
    }
    const files = inodes ? `,nr_inodes=${inodes}` : '';
    return sh('mount', ['-t', 'tmpfs', '-o', `size=${size}${files},mode=0755`, 'tevrano-test', dir]);
}

// Fills the file system of `dir` to the last byte with a file "filler".
function fillUp(dir) {
    const fd = fs.openSync(path.join(dir, 'filler'), 'w');
    try {
        for (const chunk of [65536, 4096, 1]) {
            const bytes = Buffer.alloc(chunk, 0x2e);
            for (;;) {
                try {
                    fs.writeSync(fd, bytes);
                } catch (e) {
                    if (e.code !== 'ENOSPC') throw e;
                    break;
                }
            }
        }
    } finally {
        fs.closeSync(fd);
    }
}

function assertWholeMovie(file, pictures = 2) {
    assert.ok(fs.lstatSync(file).isFile(), `${file} is a regular file`);
    assert.equal(walkSwf(fs.readFileSync(file)).pictures.length, pictures);
}

// Every case: `prepare` sets the scene (and returns a reason to skip, if any), the converter
// runs on the deck into `out` (or `run` does something else), and `verify` looks at the result.
const cases = [
    {
        name: 'a full output file system keeps the old movie and the old page, and says so',
        prepare(c) {
            const why = c.mount(c.out, '1m');
            if (why) return why;
            fs.writeFileSync(path.join(c.out, 'output.swf'), OLD_MOVIE);
            fs.writeFileSync(path.join(c.out, PAGE), OLD_PAGE);
            fillUp(c.out);
        },
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            assertMessage(r.stderr, buildFailed(`Cannot move '${c.home.scriptDir}/output.swf' to ` +
                `'${c.out}/output.swf': No space left on device`), /^cause: moving the movie into the output folder: /);
            assertMessage(r.stderr, `Cannot write '${c.out}/${PAGE}': No space left on device`);
            assert.deepEqual(fs.readFileSync(path.join(c.out, 'output.swf')), OLD_MOVIE);
            assert.deepEqual(fs.readFileSync(path.join(c.out, PAGE)), OLD_PAGE);
            assert.deepEqual(names(c.out), [PAGE, 'filler', 'output.swf'], 'no temporary file left');
            // The new movie waits in ScriptDir.
            assertWholeMovie(path.join(c.home.scriptDir, 'output.swf'));
        },
    },
    {
        name: 'a full disk while the video is written keeps the old video, poster and page byte for byte',
        prepare(c) {
            c.videos = path.join(c.work, 'videos');
            fs.mkdirSync(c.videos);
            const why = c.mount(c.videos, '64k');
            if (why) return why;
            c.old = {'talk.mp4': crypto.randomBytes(24 * 1024), 'talk.poster.jpg': Buffer.from('poster'),
                'talk.video.htm': Buffer.from('<html>the old video page</html>')};
            for (const [name, bytes] of Object.entries(c.old)) fs.writeFileSync(path.join(c.videos, name), bytes);
        },
        // Without captions: the captions file that the deck's notes make is written before
        // the video lands and can meet the full disk before the encoder reports its own
        // failed write (that is the case below).
        run: (c) => convert([DECK, c.out, '--video', path.join(c.videos, 'talk.mp4'), '--no-captions'], {env: c.env}),
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            assertMessage(r.stderr,
                `The video cannot be made: Cannot write '${c.videos}/talk.mp4': No space left on device`);
            assert.deepEqual(names(c.videos), Object.keys(c.old).sort());
            for (const [name, bytes] of Object.entries(c.old)) {
                assert.deepEqual(fs.readFileSync(path.join(c.videos, name)), bytes, name);
            }
            // The movie and its page, made before the video, are there.
            assert.deepEqual(names(c.out), [PAGE, 'output.swf']);
            assertWholeMovie(path.join(c.out, 'output.swf'));
        },
    },
    {
        // The video's folder holds its root, the four old files and the new video's temporary
        // file: no room for one more, the captions' file, written once the video is encoded.
        name: 'a full disk while the captions are written keeps the old video, poster, page and captions byte for byte',
        prepare(c) {
            c.videos = path.join(c.work, 'videos');
            fs.mkdirSync(c.videos);
            const why = c.mount(c.videos, '8m', 6);
            if (why) return why;
            c.old = {'talk.mp4': crypto.randomBytes(24 * 1024), 'talk.poster.jpg': Buffer.from('poster'),
                'talk.video.htm': Buffer.from('<html>the old video page</html>'),
                'talk.vtt': Buffer.from('WEBVTT\n\n1\n00:00:00.000 --> 00:00:01.000\nthe old captions\n')};
            for (const [name, bytes] of Object.entries(c.old)) fs.writeFileSync(path.join(c.videos, name), bytes);
        },
        run: (c) => convert([DECK, c.out, '--video', path.join(c.videos, 'talk.mp4')], {env: c.env}),
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            assertMessage(r.stderr,
                `The video cannot be made: Cannot write '${c.videos}/talk.vtt': No space left on device`);
            assert.deepEqual(names(c.videos), Object.keys(c.old).sort());
            for (const [name, bytes] of Object.entries(c.old)) {
                assert.deepEqual(fs.readFileSync(path.join(c.videos, name)), bytes, name);
            }
        },
    },
    {
        name: 'links planted at the page and the movie are replaced, never written through',
        prepare(c) {
            // Another user's files, reachable through a symbolic link and a hard link.
            fs.writeFileSync(path.join(c.work, 'victim.htm'), OLD_PAGE);
            fs.writeFileSync(path.join(c.work, 'victim.swf'), OLD_MOVIE);
            fs.symlinkSync(path.join(c.work, 'victim.htm'), path.join(c.out, PAGE));
            fs.linkSync(path.join(c.work, 'victim.swf'), path.join(c.out, 'output.swf'));
        },
        verify(c, r) {
            assert.equal(r.status, 0, r.stderr);
            assert.deepEqual(fs.readFileSync(path.join(c.work, 'victim.htm')), OLD_PAGE);
            assert.deepEqual(fs.readFileSync(path.join(c.work, 'victim.swf')), OLD_MOVIE);
            assert.ok(fs.lstatSync(path.join(c.out, PAGE)).isFile());
            assert.deepEqual(fs.readFileSync(path.join(c.out, PAGE)), expectedPage());
            assert.equal(fs.statSync(path.join(c.out, 'output.swf')).nlink, 1);
            assertWholeMovie(path.join(c.out, 'output.swf'));
            assert.deepEqual(names(c.out), [PAGE, 'output.swf']);
        },
    },
    {
        name: 'a named pipe and a device node at the output names stay as they are',
        prepare(c) {
            return sh('mkfifo', [path.join(c.out, PAGE)]) ||
                sh('mknod', [path.join(c.out, 'output.swf'), 'c', '1', '7']);
        },
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            const leftAlone = ', not a regular file; it is left as it is';
            assertMessage(r.stderr, buildFailed(`Cannot move '${c.home.scriptDir}/output.swf' to ` +
                `'${c.out}/output.swf': the existing entry is a device${leftAlone}`));
            assertMessage(r.stderr, `Cannot write '${c.out}/${PAGE}': the existing entry is a named pipe${leftAlone}`);
            assert.ok(fs.lstatSync(path.join(c.out, PAGE)).isFIFO());
            const node = fs.lstatSync(path.join(c.out, 'output.swf'));
            assert.ok(node.isCharacterDevice());
            assert.equal(node.rdev, fs.statSync('/dev/full').rdev);
            assert.deepEqual(names(c.out), [PAGE, 'output.swf']);
        },
    },
    {
        name: 'a full disk while staging leaves no part of the kit, and the next conversion works',
        prepare(c) {
            // Room for the style file but not for the extension, whose size is the build's.
            const room = Math.floor(fs.statSync(path.join(BIN_DIR, 'ming.so')).size / 2048);
            return c.mount(c.home.data, `${room}k`);
        },
        async run(c) {
            const first = await convert([DECK, c.out], {env: c.env});
            const staged = names(c.home.scriptDir);
            const remounted = sh('mount', ['-o', 'remount,size=64m', c.home.data]);
            const second = await convert([DECK, c.out], {env: c.env});
            return {first, staged, remounted, second};
        },
        verify(c, {first, staged, remounted, second}) {
            assert.equal(first.status, 1, first.stderr);
            assertMessage(first.stderr, `Cannot copy '${BIN_DIR}/ming.so' to '${c.home.scriptDir}/ming.so': ` +
                'No space left on device', /staging/);
            assert.ok(!first.stderr.includes('Opening'), 'nothing is exported');
            assert.deepEqual(staged, ['convertcolors.php'], 'no partial extension, no temporary file');
            assert.equal(remounted, '');
            assert.equal(second.status, 0, second.stderr);
            assert.deepEqual(fs.readFileSync(path.join(c.home.scriptDir, 'ming.so')),
                fs.readFileSync(path.join(BIN_DIR, 'ming.so')));
            assertWholeMovie(path.join(c.out, 'output.swf'));
        },
    },
    {
        name: 'a damaged kit in ScriptDir is replaced by the program\'s own',
        prepare(c) {
            // What a full disk left of the extension, and an emptied style file.
            fs.mkdirSync(c.home.scriptDir, {recursive: true, mode: 0o700});
            fs.writeFileSync(path.join(c.home.scriptDir, 'ming.so'),
                fs.readFileSync(path.join(BIN_DIR, 'ming.so')).subarray(0, 64 * 1024));
            fs.writeFileSync(path.join(c.home.scriptDir, 'convertcolors.php'), '');
        },
        verify(c, r) {
            assert.equal(r.status, 0, r.stderr);
            for (const kit of ['ming.so', 'convertcolors.php']) {
                assert.deepEqual(fs.readFileSync(path.join(c.home.scriptDir, kit)),
                    fs.readFileSync(path.join(BIN_DIR, kit)), kit);
            }
            assertWholeMovie(path.join(c.out, 'output.swf'));
        },
    },
    {
        name: 'settings that no longer load the extension are kept, and the cause says so',
        prepare(c) {
            fs.mkdirSync(path.join(c.home.config, 'tevrano'), {mode: 0o700});
            c.ini = path.join(c.home.config, 'tevrano', 'php.ini');
            c.edited = fs.readFileSync(path.join(BIN_DIR, 'php.ini'), 'utf8')
                .replace(/^extension *=.*$/m, '; extension = ./ming.so  (turned off by hand)');
            assert.notEqual(c.edited, fs.readFileSync(path.join(BIN_DIR, 'php.ini'), 'utf8'));
            fs.writeFileSync(c.ini, c.edited);
            fs.writeFileSync(path.join(c.out, 'output.swf'), OLD_MOVIE);
        },
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            const message = r.stderr.split('\n').find((l) => l.startsWith('Find a error cause by:The interpreter made no movie'));
            assert.ok(message, r.stderr);
            assertMessage(r.stderr, message, new RegExp(`the settings file '${c.ini}' does not load the ` +
                'movie extension ming\\.so: .*delete the file'));
            assert.equal(fs.readFileSync(c.ini, 'utf8'), c.edited);
            assert.deepEqual(fs.readFileSync(path.join(c.out, 'output.swf')), OLD_MOVIE);
        },
    },
    {
        name: 'a folder in place of the lock stops the conversion before it starts',
        prepare(c) {
            c.lock = path.join(c.home.data, 'tevrano', 'php.lock');
            fs.mkdirSync(c.lock, {recursive: true});
            fs.writeFileSync(path.join(c.out, 'output.swf'), OLD_MOVIE);
        },
        verify(c, r) {
            assert.equal(r.status, 1, r.stderr);
            assertMessage(r.stderr, `Cannot lock '${c.lock}' against other conversions: Is a directory`,
                /conversion lock/);
            assert.ok(!r.stderr.includes('Staging') && !r.stderr.includes('Opening'), 'nothing ran');
            assert.ok(!fs.existsSync(c.home.scriptDir));
            assert.deepEqual(names(c.out), ['output.swf']);
            assert.deepEqual(fs.readFileSync(path.join(c.out, 'output.swf')), OLD_MOVIE);
        },
    },
    {
        name: 'a temporary folder whose path holds ";" works like any other',
        prepare(c) {
            c.tmp = path.join(c.home.root, 'temp;files');
            fs.mkdirSync(c.tmp, {mode: 0o700});
            c.env = {...c.env, TMPDIR: c.tmp};
        },
        verify(c, r) {
            assert.equal(r.status, 0, r.stderr);
            assertWholeMovie(path.join(c.out, 'output.swf'));
            assert.deepEqual(names(c.tmp), [], 'nothing left in TMPDIR');
        },
    },
    {
        name: 'folders left open to others become private',
        prepare(c) {
            c.open = [path.join(c.home.data, 'tevrano'), c.home.scriptDir, path.join(c.home.config, 'tevrano')];
            for (const d of c.open) {
                fs.mkdirSync(d, {recursive: true});
                fs.chmodSync(d, 0o755);
            }
        },
        verify(c, r) {
            assert.equal(r.status, 0, r.stderr);
            for (const d of c.open) assert.equal(modeOf(d).toString(8), '700', d);
        },
    },
    {
        name: 'folders that cannot be searched are named as such',
        prepare(c) {
            // A world that nobody can walk into, except one folder that is shut.
            fs.chmodSync(c.work, 0o755);
            for (const d of ['open', 'shut', 'shut/out', 'home']) fs.mkdirSync(path.join(c.work, d));
            fs.chmodSync(path.join(c.work, 'open'), 0o755);
            fs.chmodSync(path.join(c.work, 'shut'), 0o700);
            fs.copyFileSync(DECK, path.join(c.work, 'shut', 'deck.ppt'));
            fs.copyFileSync(DECK, path.join(c.work, 'open', 'deck.ppt'));
            fs.chmodSync(path.join(c.work, 'open', 'deck.ppt'), 0o644);
            fs.chownSync(path.join(c.work, 'home'), 65534, 65534);
            const home = path.join(c.work, 'home');
            c.env = {...process.env, HOME: home, XDG_DATA_HOME: `${home}/data`, XDG_CONFIG_HOME: `${home}/config`,
                XDG_RUNTIME_DIR: home, TMPDIR: home};
            if (process.getuid() !== 0) return 'the permission case drops root, and this is not root';
            return sh('setpriv', [...AS_NOBODY, 'test', '-x', CONVERTER]) ||
                sh('setpriv', [...AS_NOBODY, 'test', '-r', path.join(c.work, 'open', 'deck.ppt')]);
        },
        async run(c) {
            const asNobody = (args) => run('setpriv', [...AS_NOBODY, CONVERTER, ...args], {env: c.env});
            return {
                deck: await asNobody([path.join(c.work, 'shut', 'deck.ppt'), path.join(c.work, 'open')]),
                out: await asNobody([path.join(c.work, 'open', 'deck.ppt'), path.join(c.work, 'shut', 'out')]),
            };
        },
        verify(c, r) {
            assert.equal(r.deck.status, 2, r.deck.stderr);
            assertMessage(r.deck.stderr, 'Please choose a PowerPoint file for convert!',
                new RegExp(`^cause: '${c.work}/shut/deck\\.ppt': Permission denied$`));
            assert.equal(r.out.status, 2, r.out.stderr);
            assertMessage(r.out.stderr, 'Must choose a folder for output.',
                new RegExp(`^cause: '${c.work}/shut/out': Permission denied$`));
        },
    },
];

describe('nothing lost', {concurrency: 4}, () => {
    for (const k of cases) {
        test(k.name, {timeout: 180_000}, async (t) => {
            const mounts = [];
            const c = {home: makeHome(), work: tempDir('tevrano-fault-')};
            c.out = path.join(c.work, 'out');
            fs.mkdirSync(c.out);
            c.env = c.home.env;
            c.mount = (dir, size, inodes) => {
                const why = mountSmall(dir, size, inodes);
                if (!why) mounts.push(dir);
                return why;
            };
            try {
                const skip = await k.prepare(c);
                if (skip) {
                    t.skip(skip);
                    return;
                }
                const r = k.run ? await k.run(c) : await convert([DECK, c.out], {env: c.env});
                k.verify(c, r);
            } finally {
                for (const dir of mounts.reverse()) sh('umount', ['-l', dir]);
                removeDir(c.home.root);
                removeDir(c.work);
            }
        });
    }
});
