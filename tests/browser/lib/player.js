// Browser harness: plays a movie in Ruffle inside Debian's Chromium and looks at it the way
// a person would (pixels on the stage, mouse clicks).
//
//   import { serveFolder, openMovie, findChromium } from './lib/player.js';
//
//   serveFolder(dir, {mounts, pages}) -> Promise<{url, port, close()}>
//       Serves the files of `dir` on 127.0.0.1 at a port the OS picks. Paths that leave
//       `dir` are refused. `mounts` maps a URL prefix ('/__ruffle/') to another folder;
//       `pages` maps a URL path ('/x.html') to a string served as text/html. The Ruffle
//       package is always mounted at '/__ruffle/'.
//
//   openMovie(swfPath, {width, height, timeoutMs, background}) -> Promise<Session>
//       Serves the movie's folder, starts Chromium (headless, fresh profile) and loads a page
//       that embeds the movie with Ruffle at the page's top-left corner, sized to the stage
//       (read from the movie header unless width/height are given), so that a page pixel
//       is a stage pixel. Autoplay is on, the unmute overlay and the splash screen are off.
//       Resolves when Ruffle has loaded the movie's metadata.
//
//   Session:
//       page, browserContext, url, stage: {width, height}, traces: string[]
//       waitForStill({minMs = 0, stableMs = 700, intervalMs = 100, timeoutMs = 30000})
//           waits at least minMs, then until the stage's pixels stop changing for stableMs
//           (the movie has halted or shows a still frame). Resolves to the elapsed ms.
//       waitForTrace(text, {timeoutMs}) waits for a trace() message equal to text.
//       screenshot() -> PNG Buffer of the stage.
//       pixels() -> {width, height, data: RGBA Buffer}, the stage decoded.
//       pixel(x, y) -> [r, g, b] at stage coordinate (x, y) (one fresh screenshot).
//       click(x, y) -> moves the mouse there, presses and releases it.
//       close() -> closes the browser and the server and deletes the profile folder.
//
//   findChromium() -> absolute path of the chromium executable on PATH (throws if absent).
//   findOnPath(names) -> the first of the executables `names` on PATH (throws if none).
//
//   launchBrowser({width, height, mobile, display}) -> Promise<{context, close()}>
//       Chromium alone, its window width x height; `mobile` makes it a phone's (a touch
//       screen, the mobile viewport rules). Headless unless `display` names an X display
//       (lib/xvfb.js): then the browser with its window there, as a person starts it.
//
// Every page and file is served on 127.0.0.1 only. Chromium runs with --disable-gpu
// --no-first-run --disable-background-networking --disable-component-update --disable-sync,
// plus --no-sandbox only when the tests run as root.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {chromium} from 'playwright-core';
import {decodePng} from './png.js';
import {readHeader} from './swfinfo.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ruffleDir = path.resolve(here, '..', 'node_modules', '@ruffle-rs', 'ruffle');

const TYPES = {
    '.html': 'text/html; charset=utf-8',
    '.htm': 'text/html; charset=utf-8',
    '.js': 'text/javascript',
    '.mjs': 'text/javascript',
    '.wasm': 'application/wasm',
    '.swf': 'application/x-shockwave-flash',
    '.jpg': 'image/jpeg',
    '.png': 'image/png',
    '.map': 'application/json',
};

function inside(root, rel) {
    const full = path.resolve(root, '.' + path.posix.normalize('/' + rel));
    const r = path.resolve(root);
    return full === r || full.startsWith(r + path.sep) ? full : null;
}

export function serveFolder(dir, {mounts = {}, pages = {}} = {}) {
    const allMounts = {'/__ruffle/': ruffleDir, ...mounts};
    const server = http.createServer((req, res) => {
        let urlPath;
        try {
            urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
        } catch {
            res.writeHead(400).end();
            return;
        }
        if (Object.hasOwn(pages, urlPath)) {
            res.writeHead(200, {'Content-Type': TYPES['.html'], 'Cache-Control': 'no-store'});
            res.end(pages[urlPath]);
            return;
        }
        let root = dir;
        let rel = urlPath;
        for (const [prefix, folder] of Object.entries(allMounts)) {
            if (urlPath.startsWith(prefix)) {
                root = folder;
                rel = urlPath.slice(prefix.length);
                break;
            }
        }
        const file = inside(root, rel);
        if (!file) {
            res.writeHead(403).end();
            return;
        }
        fs.stat(file, (err, st) => {
            if (err || !st.isFile()) {
                res.writeHead(404).end();
                return;
            }
            res.writeHead(200, {
                'Content-Type': TYPES[path.extname(file).toLowerCase()] || 'application/octet-stream',
                'Content-Length': st.size,
                'Cache-Control': 'no-store',
            });
            fs.createReadStream(file).pipe(res);
        });
    });
    return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(0, '127.0.0.1', () => {
            const {port} = server.address();
            resolve({
                port,
                url: `http://127.0.0.1:${port}`,
                close: () => new Promise((r) => {
                    server.closeAllConnections?.();
                    server.close(() => r());
                }),
            });
        });
    });
}

export function findChromium() {
    return findOnPath(['chromium', 'chromium-browser']);
}

// The first of `names` that is an executable on PATH, as an absolute path (throws if none).
export function findOnPath(names) {
    for (const d of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of names) {
            const p = path.join(d || '.', name);
            try {
                fs.accessSync(p, fs.constants.X_OK);
                return p;
            } catch {
                // try the next one
            }
        }
    }
    throw new Error(`${names[0]} is not on PATH`);
}

export async function launchBrowser({width = 800, height = 600, mobile = false, display} = {}) {
    const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'tevrano-chromium-'));
    const isRoot = process.getuid?.() === 0;
    const args = [
        '--disable-gpu', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
    ];
    if (isRoot) args.push('--no-sandbox');
    let context;
    try {
        context = await chromium.launchPersistentContext(profile, {
            executablePath: findChromium(),
            headless: !display,
            ...(display ? {env: {...process.env, DISPLAY: display}} : {}),
            chromiumSandbox: !isRoot,
            args,
            viewport: {width, height},
            deviceScaleFactor: 1,
            isMobile: mobile,
            hasTouch: mobile,
        });
    } catch (e) {
        await fsp.rm(profile, {recursive: true, force: true});
        throw e;
    }
    return {
        context,
        close: async () => {
            await context.close().catch(() => {});
            await fsp.rm(profile, {recursive: true, force: true});
        },
    };
}

function playerPage(movieUrl, width, height, background) {
    const bg = background ? `, backgroundColor: ${JSON.stringify(background)}` : '';
    return `<!doctype html>
<html><head><meta charset="utf-8"><style>
html, body { margin: 0; padding: 0; overflow: hidden; background: #fff; }
#stage { position: absolute; left: 0; top: 0; width: ${width}px; height: ${height}px; }
#stage > * { display: block; width: ${width}px; height: ${height}px; border: 0; margin: 0; padding: 0; }
</style>
<script>
window.RufflePlayer = {config: {autoplay: "on", unmuteOverlay: "hidden", splashScreen: false,
  letterbox: "off", contextMenu: "off", warnOnUnsupportedContent: false${bg}}};
window.__traces = [];
window.__loaded = false;
window.__error = null;
</script>
<script src="/__ruffle/ruffle.js"></script>
</head><body><div id="stage"></div>
<script>
window.addEventListener("load", () => {
  try {
    const player = window.RufflePlayer.newest().createPlayer();
    player.id = "player";
    document.getElementById("stage").appendChild(player);
    player.addEventListener("loadedmetadata", () => { window.__loaded = true; });
    const p = player.ruffle ? player.ruffle().load(${JSON.stringify(movieUrl)}) : player.load(${JSON.stringify(movieUrl)});
    Promise.resolve(p).catch((e) => { window.__error = String(e); });
    try { (player.ruffle ? player.ruffle() : player).traceObserver = (m) => window.__traces.push(String(m)); } catch (e) {}
  } catch (e) { window.__error = String(e); }
});
</script>
</body></html>`;
}

export async function openMovie(swfPath, {width, height, timeoutMs = 30000, background} = {}) {
    const abs = path.resolve(swfPath);
    if (!width || !height) {
        const header = readHeader(await fsp.readFile(abs));
        width = width || Math.round(header.width);
        height = height || Math.round(header.height);
    }
    const pageName = '/__tevrano_player.html';
    const server = await serveFolder(path.dirname(abs), {
        pages: {[pageName]: playerPage('/' + encodeURIComponent(path.basename(abs)), width, height, background)},
    });
    let browser;
    try {
        browser = await launchBrowser({width, height});
        const page = browser.context.pages()[0] || (await browser.context.newPage());
        await page.goto(server.url + pageName);
        await page.waitForFunction(() => window.__loaded || window.__error, null, {timeout: timeoutMs});
        const err = await page.evaluate(() => window.__error);
        if (err) throw new Error('Ruffle could not load the movie: ' + err);
        // The trace observer can only be attached once the instance exists. Ruffle opens a
        // "hardware acceleration is disabled" notice over the stage when the mouse enters
        // it on a software renderer (as with --disable-gpu); it would swallow clicks, so it
        // is hidden.
        await page.evaluate(() => {
            const player = document.getElementById('player');
            if (player.shadowRoot) {
                const style = document.createElement('style');
                style.textContent = '#hardware-acceleration-modal { display: none !important; }';
                player.shadowRoot.appendChild(style);
            }
            try {
                (player.ruffle ? player.ruffle() : player).traceObserver = (m) => window.__traces.push(String(m));
            } catch (e) {
                // older players have no trace observer
            }
        });
        return makeSession(page, browser, server, {width, height});
    } catch (e) {
        if (browser) await browser.close();
        await server.close();
        throw e;
    }
}

function makeSession(page, browser, server, stage) {
    const clip = {x: 0, y: 0, width: stage.width, height: stage.height};
    const session = {
        page,
        browserContext: browser.context,
        url: server.url,
        stage,
        get traces() {
            return page.evaluate(() => window.__traces.slice());
        },
        screenshot: () => page.screenshot({clip, animations: 'allow'}),
        async pixels() {
            return decodePng(await session.screenshot());
        },
        async pixel(x, y) {
            const img = await session.pixels();
            return pixelAt(img, x, y);
        },
        async waitForStill({minMs = 0, stableMs = 700, intervalMs = 100, timeoutMs = 30000} = {}) {
            const start = Date.now();
            if (minMs > 0) await page.waitForTimeout(minMs);
            let last = await session.screenshot();
            let since = Date.now();
            for (;;) {
                await page.waitForTimeout(intervalMs);
                const shot = await session.screenshot();
                if (!shot.equals(last)) {
                    last = shot;
                    since = Date.now();
                } else if (Date.now() - since >= stableMs) {
                    return Date.now() - start;
                }
                if (Date.now() - start > timeoutMs) {
                    throw new Error(`the movie did not settle within ${timeoutMs} ms`);
                }
            }
        },
        async waitForTrace(text, {timeoutMs = 30000} = {}) {
            await page.waitForFunction((t) => window.__traces.includes(t), text, {timeout: timeoutMs});
        },
        async click(x, y) {
            await page.mouse.move(x, y);
            await page.waitForTimeout(100);
            await page.mouse.down();
            await page.waitForTimeout(100);
            await page.mouse.up();
        },
        async close() {
            await browser.close();
            await server.close();
        },
    };
    return session;
}

export function pixelAt(img, x, y) {
    x = Math.floor(x);
    y = Math.floor(y);
    if (x < 0 || y < 0 || x >= img.width || y >= img.height) {
        throw new Error(`(${x}, ${y}) lies outside the ${img.width} x ${img.height} stage`);
    }
    const i = (y * img.width + x) * 4;
    return [img.data[i], img.data[i + 1], img.data[i + 2]];
}

// True when two colours differ by at most `tol` in every channel.
export function near(actual, expected, tol = 24) {
    return actual.every((v, i) => Math.abs(v - expected[i]) <= tol);
}
