// Hidden slides are slides too: PowerPoint counts and exports them, so the converter must
// give each one its picture in its place. LibreOffice leaves them out of a PDF unless told,
// which would shift every later picture's number. A small flat-XML presentation of three
// coloured slides, the middle one hidden, shows it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {test} from 'node:test';
import {convert, flatDeck, makeHome, readPicture, removeDir, tempDir, walkSwf} from './lib.mjs';

test('a hidden slide keeps its picture and its place', async () => {
    const home = makeHome();
    const work = tempDir();
    try {
        const presentation = path.join(work, 'hidden.ppt');
        fs.writeFileSync(presentation, flatDeck([
            {colour: '#ff0000'}, {colour: '#00ff00', hidden: true}, {colour: '#0000ff'}]));
        const r = await convert([presentation, work], {env: home.env});
        assert.equal(r.status, 0, r.stderr);
        assert.match(r.stderr, /Exporting slide 3 of 3\n/);
        assert.equal(walkSwf(fs.readFileSync(path.join(work, 'output.swf'))).pictures.length, 3);
        const expected = [[255, 0, 0], [0, 255, 0], [0, 0, 255]];
        for (let i = 0; i < 3; i++) {
            const got = readPicture(path.join(home.scriptDir, `${i + 1}.jpg`)).at(360, 270);
            assert.ok(got.every((v, k) => Math.abs(v - expected[i][k]) <= 8), `${i + 1}.jpg is ${got}`);
        }
    } finally {
        removeDir(home.root);
        removeDir(work);
    }
});
