// The video's page on a phone-sized window: opened from disk in headless Chromium with a
// touch screen, tapped on twice, and taken once it halts on the third slide; with a second
// picture, taken again with its slide list open.
// Usage: node video-page-shot.mjs PAGE.video.htm PICTURE.png [LIST-PICTURE.png]
import {pathToFileURL} from 'node:url';
import {launchBrowser} from '../tests/browser/lib/player.js';
import {waitForHalt} from '../tests/video/lib.mjs';

const [page, picture, listPicture] = process.argv.slice(2);
const browser = await launchBrowser({width: 390, height: 700, mobile: true});
try {
    const tab = await browser.context.newPage();
    await tab.goto(pathToFileURL(page).href);
    const count = Number((await tab.textContent('#counter', {timeout: 10000})).split(' / ')[1]);
    await waitForHalt(tab, 1, count);
    for (const n of [2, 3]) {
        await tab.touchscreen.tap(195, 300);
        await waitForHalt(tab, n, count);
    }
    await tab.screenshot({path: picture});
    if (listPicture) {
        await tab.tap('#list');
        await tab.waitForSelector('#slides', {state: 'visible'});
        await tab.screenshot({path: listPicture});
    }
} finally {
    await browser.close();
}
