// End to end: tevrano-convert turns fixture decks into "output.swf" and the page. The movie
// holds one 720 x 540 picture per slide and 20 + P(32 + 2T) frames; the page is byte-exact;
// ScriptDir keeps the pictures but neither the script nor the movie.
//
// TEVRANO_DECK names one deck (CTest runs one test per deck, in parallel); without it every
// deck is converted. TEVRANO_SPEED sets --speed (default: none given, so 50).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {describeFile} from '../browser/lib/swfinfo.js';
import {
    DECKS, FIXTURES, convert, expectedFrames, expectedPage, jpegSize, makeHome, removeDir, tempDir,
    walkSwf,
} from './lib.mjs';

const only = process.env.TEVRANO_DECK;
const speed = process.env.TEVRANO_SPEED;
const decks = only ? [only] : Object.keys(DECKS);

for (const deck of decks) {
    test(`${deck}${speed ? ` at speed ${speed}` : ''} becomes a movie and a page`, async () => {
        const slides = DECKS[deck];
        assert.ok(slides, `unknown deck ${deck}`);
        const home = makeHome();
        const out = tempDir();
        try {
            const args = [path.join(FIXTURES, deck), out];
            if (speed) args.push('--speed', speed);
            const r = await convert(args, {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            const base = deck.slice(0, deck.indexOf('.'));
            const page = path.join(out, base + '.htm');
            const movie = path.join(out, 'output.swf');
            assert.equal(r.stdout, `Movie: ${movie}\nPage:  ${page}\n`);

            // Progress: each phase and each slide, then the completion caption.
            for (let i = 1; i <= slides; i++) {
                assert.match(r.stderr, new RegExp(`Exporting slide ${i} of ${slides}\\n`));
            }
            for (const phase of ['Staging', 'Opening', 'Writing the script', 'Running the interpreter',
                'Moving the movie', 'Writing the page']) {
                assert.ok(r.stderr.includes(phase), `progress of "${phase}"`);
            }
            assert.ok(r.stderr.trimEnd().endsWith('Convert complete!'), r.stderr);

            assert.deepEqual(fs.readFileSync(page), expectedPage());
            assert.deepEqual(fs.readdirSync(out).sort(), [base + '.htm', 'output.swf'].sort());

            const t = speed ? Number(speed) : 50;
            const swf = walkSwf(fs.readFileSync(movie));
            assert.equal(swf.version, 6);
            assert.equal(swf.width, 720);
            assert.equal(swf.height, 540);
            assert.equal(swf.frameRate, 31);
            assert.equal(swf.frameCount, expectedFrames(slides, t));
            assert.equal(swf.showFrames, expectedFrames(slides, t));
            assert.equal(swf.pictures.length, slides, 'one picture per slide');
            for (const size of swf.pictures) assert.deepEqual(size, {width: 720, height: 540, baseline: true});
            // For a small movie, swf-parser reads the same from it.
            if (slides <= 2) {
                const parsed = describeFile(movie);
                assert.equal(parsed.frameCount, expectedFrames(slides, t));
                const bitmaps = [...parsed.bitmaps.values()];
                assert.equal(bitmaps.length, slides);
                for (const b of bitmaps) assert.deepEqual([b.width, b.height, b.mediaType], [720, 540, 'image/jpeg']);
            }

            // ScriptDir: the kit and the pictures 1.jpg to N.jpg, exactly 720 x 540 baseline JPEGs.
            const left = fs.readdirSync(home.scriptDir).sort();
            const pictures = Array.from({length: slides}, (_, i) => `${i + 1}.jpg`);
            assert.deepEqual(left, [...pictures, 'convertcolors.php', 'ming.so'].sort());
            for (const p of pictures) {
                const size = jpegSize(fs.readFileSync(path.join(home.scriptDir, p)));
                assert.deepEqual(size, {width: 720, height: 540, baseline: true}, p);
            }
            assert.ok(fs.existsSync(path.join(home.config, 'tevrano', 'php.ini')));
            assert.equal(fs.statSync(home.scriptDir).mode & 0o077, 0, 'ScriptDir is private');
            // LibreOffice's private folders are gone.
            assert.deepEqual(fs.readdirSync(home.tmp), []);
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });
}
