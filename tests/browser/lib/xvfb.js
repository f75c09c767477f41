// A private X server for browser tests that want a browser with its window, as a person
// starts it (headful Chromium draws differently from headless: without a graphics card its
// WebGL comes with a major performance caveat).
//
//   startXvfb({width, height}) -> Promise<{display, stop()}>, or null when Xvfb is not
//       installed. Xvfb picks a free display itself (-displayfd), so tests running side by
//       side never race for one; it listens on no TCP port.
import {spawn} from 'node:child_process';
import {findOnPath} from './player.js';

export async function startXvfb({width = 1024, height = 768} = {}) {
    let xvfb;
    try {
        xvfb = findOnPath(['Xvfb']);
    } catch {
        return null;
    }
    const server = spawn(xvfb, ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'],
        {stdio: ['ignore', 'pipe', 'pipe']});
    let errors = '';
    server.stderr.on('data', (d) => { errors += d; });
    const number = await new Promise((resolve, reject) => {
        let out = '';
        const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${errors}`)), 15000);
        server.stdout.on('data', (d) => {
            out += d;
            if (out.includes('\n')) {
                clearTimeout(timer);
                resolve(out.trim());
            }
        });
        server.on('exit', (code) => {
            clearTimeout(timer);
            reject(new Error(`Xvfb ended (${code}): ${errors}`));
        });
    });
    const ended = new Promise((resolve) => server.on('exit', resolve));
    return {
        display: `:${number}`,
        async stop() {
            server.kill();
            await ended;
        },
    };
}
