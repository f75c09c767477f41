// Runs PHP scripts against the ming extension, for tests that build movies.
//
//   import { mingSo, runPhp, makeJpeg, tempDir } from './lib/php.js';
//
//   mingSo() -> absolute path of ming.so: $MING_SO, else build/bin/ming.so of the checkout.
//   runPhp(file, {cwd, args}) -> {status, stdout, stderr}; runs
//       php -n -d short_open_tag=1 -d extension=<ming.so> file  (no shell, no php.ini).
//   writeAndRun(dir, name, text) -> writes the script text into dir/name and runs it there.
//   makeJpeg(path, spec) -> writes a baseline JPEG with ImageMagick's convert; spec is a list
//       of convert arguments before the output, e.g. ['-size', '20x10', 'xc:red'].
//   tempDir(prefix) -> a fresh folder under the OS temp folder.
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export function mingSo() {
    const p = process.env.MING_SO || path.resolve(here, '..', '..', '..', 'build', 'bin', 'ming.so');
    if (!fs.existsSync(p)) throw new Error(`ming.so not found at ${p} (set MING_SO)`);
    return path.resolve(p);
}

export function runPhp(file, {cwd = path.dirname(file), args = []} = {}) {
    const php = process.env.PHP || 'php';
    const r = spawnSync(php, ['-n', '-d', 'short_open_tag=1', '-d', 'error_reporting=-1',
        '-d', 'display_errors=stderr', '-d', `extension=${mingSo()}`, file, ...args],
    {cwd, encoding: 'utf8'});
    if (r.error) throw r.error;
    return {status: r.status, stdout: r.stdout, stderr: r.stderr};
}

export function writeAndRun(dir, name, text) {
    const file = path.join(dir, name);
    fs.writeFileSync(file, text);
    return runPhp(file, {cwd: dir});
}

export function makeJpeg(file, spec) {
    const r = spawnSync('convert', [...spec, '-interlace', 'none', '-quality', '95', file], {encoding: 'utf8'});
    if (r.status !== 0) throw new Error(`convert failed: ${r.stderr}`);
    return file;
}

export function tempDir(prefix = 'tevrano-') {
    return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}
