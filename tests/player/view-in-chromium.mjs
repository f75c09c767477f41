// The stand-in browser of the wizard's "View SWF File" test: opens the URL that the window
// handed to its shell opener in headless Chromium, with nothing added by the test, and
// checks what a person would see: the slideshow halts on slide 1 with its play button, and
// the first press on the button brings slide 2.
//
//   node view-in-chromium.mjs URL SLIDE1.jpg SLIDE2.jpg SHOT_FOLDER
//
// Exits 0 when the slideshow played so, 1 with the reason on standard error otherwise.
import assert from 'node:assert/strict';
import {playsInChromium, tellingPoints} from './lib/slideshow.js';
import {readPicture} from '../cli/lib.mjs';

const [url, one, two, shotDir] = process.argv.slice(2);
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
