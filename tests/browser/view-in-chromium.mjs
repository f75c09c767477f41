// The stand-in browser of the wizard's "View SWF File" test: opens what the window handed to
// its shell opener (a URL, or the path of a page) in headless Chromium, with nothing added by the test, and
// checks what a person would see: the slideshow halts on slide 1 with its play button, and
// the first press on the button brings slide 2.
//
//   node view-in-chromium.mjs URL|PATH SLIDE1.jpg SLIDE2.jpg SHOT_FOLDER
//
// Exits 0 when the slideshow played so, 1 with the reason on standard error otherwise.
import assert from 'node:assert/strict';
import {pathToFileURL} from 'node:url';
import {playsInChromium, tellingPoints} from './lib/slideshow.js';
import {readPicture} from '../cli/lib.mjs';

const [given, one, two, shotDir] = process.argv.slice(2);
const url = given.startsWith('/') ? pathToFileURL(given).href : given;
const STAGE = {width: 720, height: 540};
const MARGIN = 8;  // the written page's body margin

try {
    const points = tellingPoints(readPicture(one), readPicture(two));
    assert.ok(points.length >= 300, `only ${points.length} points tell the slides apart`);
    await playsInChromium(url, {
        size: {width: STAGE.width + 2 * MARGIN, height: STAGE.height + 2 * MARGIN},
        box: {x: MARGIN, y: MARGIN, ...STAGE}, points, shotDir,
    });
    console.log('played: slide 1 halted, the first press brought slide 2');
} catch (e) {
    console.error(String(e && e.stack ? e.stack : e));
    process.exitCode = 1;
}
