// Two builds of the converter (this one and TEVRANO_REFERENCE_CONVERT, another build type of
// the same sources) turn every fixture deck into the same movie, byte for byte, and fail the
// same decks with the same lines. A build whose optimiser changes what the movie extension
// or the movie library does is caught here.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {CONVERTER, FIXTURES, makeHome, removeDir, run} from './lib.mjs';

const REFERENCE = process.env.TEVRANO_REFERENCE_CONVERT;
const decks = fs.readdirSync(FIXTURES).filter((f) => f.endsWith('.ppt')).sort();

// Converts every deck into a root of its own; the result lines and each movie's bytes.
async function convertAll(converter) {
    const home = makeHome();
    const root = path.join(home.root, 'out');
    fs.mkdirSync(root);
    try {
        const r = await run(converter, ['--into', root, ...decks.map((d) => path.join(FIXTURES, d))],
            {env: home.env});
        // The decks convert side by side: their lines come as each ends, then a summary with
        // the time the run took.
        const lines = r.stdout.split('\n').filter(Boolean).map((l) => l.replaceAll(root, 'ROOT'))
            .map((l) => l.replace(/^(summary: .*) in [\d.]+ s$/, '$1')).sort();
        const movies = {};
        for (const name of fs.readdirSync(root)) {
            const movie = path.join(root, name, 'output.swf');
            if (fs.existsSync(movie)) movies[name] = fs.readFileSync(movie);
        }
        return {status: r.status, stderr: r.stderr, lines, movies};
    } finally {
        removeDir(home.root);
    }
}

test('every fixture deck becomes the same movie in both builds', {skip: !REFERENCE}, async () => {
    assert.ok(decks.length >= 7, `fixture decks in ${FIXTURES}`);
    const ours = await convertAll(CONVERTER);
    const theirs = await convertAll(REFERENCE);
    // The encrypted deck fails in both (a batch that tried every deck says so with its status
    // of its own); every other one converts.
    assert.equal(ours.status, 3, ours.stderr);
    assert.deepEqual(ours.lines.filter((l) => l.startsWith('failed:')).length, 1, ours.lines.join('\n'));
    assert.deepEqual(ours.lines, theirs.lines);
    assert.deepEqual(Object.keys(ours.movies).sort(), Object.keys(theirs.movies).sort());
    assert.equal(Object.keys(ours.movies).length, decks.length - 1);
    for (const [name, bytes] of Object.entries(ours.movies)) {
        assert.ok(bytes.equals(theirs.movies[name]), `${name}/output.swf differs between the builds`);
    }
});
