// Debian's Firefox ESR, driven over WebDriver BiDi (puppeteer-core), for the pages that must
// play in more than one browser engine.
//
//   launchFirefox({width, height}) -> Promise<{page, close()}>
//       Firefox alone (headless, a fresh profile that close() deletes), one page whose
//       viewport is width x height.
//   findFirefox() -> absolute path of firefox-esr (or firefox) on PATH (throws if absent).
//
// The page is Puppeteer's; its evaluate, keyboard, mouse, screenshot({clip}) and click
// behave as Playwright's do for what the tests ask of them.
import puppeteer from 'puppeteer-core';
import {findOnPath} from './player.js';

export function findFirefox() {
    return findOnPath(['firefox-esr', 'firefox']);
}

export async function launchFirefox({width = 800, height = 600} = {}) {
    const browser = await puppeteer.launch({
        browser: 'firefox',
        executablePath: findFirefox(),
        headless: true,
        // Nothing of Mozilla's own from the network: no updates, add-on checks or telemetry.
        extraPrefsFirefox: {
            'app.update.enabled': false,
            'extensions.update.enabled': false,
            'datareporting.policy.dataSubmissionEnabled': false,
            'toolkit.telemetry.enabled': false,
            'network.captive-portal-service.enabled': false,
            'network.connectivity-service.enabled': false,
        },
    });
    try {
        const page = await browser.newPage();
        await page.setViewport({width, height});
        return {page, close: () => browser.close().catch(() => {})};
    } catch (e) {
        await browser.close().catch(() => {});
        throw e;
    }
}
