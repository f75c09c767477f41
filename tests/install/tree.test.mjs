// The tree that `cmake --install` writes, into a prefix and with DESTDIR, and the installed
// programs at work from it: tevrano-convert converts a deck from a moved prefix, the wizard
// starts offscreen.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {spawn} from 'node:child_process';
import {
    PREFIX, DESTDIR, BUILD_BIN, FIXTURES, LIBRARYDIR, DATADIR, VERSION, expectedFiles, tempDir, removeDir,
    makeHome, run,
} from './lib.mjs';

test('the installed tree holds every file where it belongs', () => {
    for (const root of [PREFIX, path.join(DESTDIR, 'opt/tevrano')]) {
        for (const file of expectedFiles()) {
            assert.ok(fs.statSync(path.join(root, file)).isFile(), `${root}: ${file}`);
        }
        for (const program of ['tevrano', 'tevrano-convert']) {
            assert.ok(fs.statSync(path.join(root, 'bin', program)).mode & 0o111, program);
        }
        // The extension is loaded, not run; nothing of the kit lies beside the programs, and
        // nothing goes onto PHP's own extension folders.
        assert.equal(fs.statSync(path.join(root, LIBRARYDIR, 'ming.so')).mode & 0o111, 0);
        assert.deepEqual(fs.readdirSync(path.join(root, 'bin')).sort(), ['tevrano', 'tevrano-convert']);
    }
    // DESTDIR puts everything under the staging root and nothing at the prefix itself.
    assert.deepEqual(fs.readdirSync(DESTDIR), ['opt']);
    assert.equal(fs.existsSync('/opt/tevrano'), false);
});

test('the installed kit is the build\'s', () => {
    for (const [installed, built] of [
        [`${DATADIR}/php.ini`, 'php.ini'],
        [`${DATADIR}/convertcolors.php`, 'convertcolors.php'],
        [`${DATADIR}/help.html`, 'help.html'],
    ]) {
        assert.deepEqual(fs.readFileSync(path.join(PREFIX, installed)),
                         fs.readFileSync(path.join(BUILD_BIN, built)), installed);
    }
});

test('a moved prefix converts a deck with its own kit', async () => {
    const moved = tempDir('tevrano-moved-prefix-');
    const home = makeHome();
    try {
        // A copy of the tree under another name: nothing may point back at the first prefix.
        fs.cpSync(PREFIX, moved, {recursive: true, verbatimSymlinks: true});
        const output = path.join(home.root, 'out');
        fs.mkdirSync(output);
        const r = await run(path.join(moved, 'bin/tevrano-convert'),
                            [path.join(FIXTURES, 'SampleShow.ppt'), output], {env: home.env});
        assert.equal(r.status, 0, r.stderr);
        const movie = fs.readFileSync(path.join(output, 'output.swf'));
        assert.match(movie.toString('latin1', 0, 3), /^[FC]WS$/);
        assert.ok(fs.statSync(path.join(output, 'SampleShow.htm')).size > 0);
        // What the conversion staged came from the moved tree.
        assert.deepEqual(fs.readFileSync(path.join(home.scriptDir, 'ming.so')),
                         fs.readFileSync(path.join(moved, LIBRARYDIR, 'ming.so')));
        assert.deepEqual(fs.readFileSync(path.join(home.config, 'tevrano/php.ini')),
                         fs.readFileSync(path.join(moved, DATADIR, 'php.ini')));
    } finally {
        removeDir(moved);
        removeDir(home.root);
    }
});

test('the installed wizard starts offscreen, leaves its own folder alone and answers --version', async () => {
    const home = makeHome();
    const wizard = path.join(PREFIX, 'bin/tevrano');
    try {
        const version = await run(wizard, ['--version'], {env: home.env});
        assert.equal(version.status, 0);
        assert.equal(version.stdout, `tevrano ${VERSION}\n`);

        const env = {...home.env, QT_QPA_PLATFORM: 'offscreen'};
        const child = spawn(wizard, [], {env, stdio: ['ignore', 'pipe', 'pipe']});
        let stderr = '';
        child.stderr.on('data', (d) => { stderr += d; });
        const ended = new Promise((resolve) => child.on('close', (status) => resolve(status)));
        // Up and holding the single-copy lock and the hand-over socket.
        const socket = path.join(home.runtime, 'tevrano.socket');
        for (let i = 0; i < 100 && !fs.existsSync(socket); i++) {
            await new Promise((r) => setTimeout(r, 100));
        }
        assert.ok(fs.existsSync(path.join(home.runtime, 'tevrano.lock')), stderr);
        assert.ok(fs.statSync(socket).isSocket(), stderr);
        assert.equal(fs.statSync(socket).mode & 0o077, 0);
        // An installed program makes no "temp" folder among the system's programs.
        assert.equal(fs.existsSync(path.join(PREFIX, 'bin/temp')), false);
        assert.equal(child.exitCode, null, `the wizard ended early: ${stderr}`);
        child.kill('SIGTERM');
        await ended;
    } finally {
        removeDir(home.root);
    }
});
