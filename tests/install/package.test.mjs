// The Debian package that CPack builds: where its files go, what its control fields say,
// what lintian finds; and the desktop entry and AppStream metadata through their validators.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
    PACKAGES, PREFIX, VERSION, LIBRARYDIR, DATADIR, APPSTREAM_ID, ICON_SIZES, expectedFiles,
    run, pngSize,
} from './lib.mjs';

const deb = () => {
    const debs = fs.readdirSync(PACKAGES).filter((f) => f.endsWith('.deb'));
    assert.equal(debs.length, 1, `one package in ${PACKAGES}: ${debs}`);
    return path.join(PACKAGES, debs[0]);
};

async function ok(program, args) {
    const r = await run(program, args);
    assert.equal(r.status, 0, `${program} ${args.join(' ')}: ${r.stderr}${r.stdout}`);
    return r;
}

async function field(name) {
    return (await ok('dpkg-deb', ['--field', deb(), name])).stdout.trim();
}

test('the package is named for Debian and holds the installed tree under /usr', async () => {
    assert.equal(path.basename(deb()), `tevrano_${VERSION}_amd64.deb`);
    const listing = (await ok('dpkg-deb', ['--contents', deb()])).stdout.split('\n')
        .filter((line) => line.length > 0);
    const entries = new Map(listing.map((line) => {
        const parts = line.split(/\s+/);
        return [parts.slice(5).join(' ').replace(/^\.\//, '/'), parts[0]];
    }));
    for (const file of expectedFiles()) {
        assert.ok(entries.has(`/usr/${file}`), `/usr/${file} in the package`);
    }
    assert.match(entries.get('/usr/bin/tevrano'), /^-rwxr-xr-x/);
    assert.match(entries.get(`/usr/${LIBRARYDIR}/ming.so`), /^-rw-r--r--/);
    assert.match(entries.get('/usr/share/man/man1/tevrano-convert.1.gz'), /^-rw-r--r--/);
    // Nothing outside /usr, nothing on PHP's own extension path, no build folders.
    for (const name of entries.keys()) {
        assert.match(name, /^\/usr\//, name);
        assert.doesNotMatch(name, /\/php\/\d{8}|\/etc\/php|CMakeFiles|_CPack/, name);
    }
});

test('the control fields name the real dependencies', async () => {
    assert.equal(await field('Package'), 'tevrano');
    assert.equal(await field('Version'), VERSION);
    assert.equal(await field('Architecture'), 'amd64');
    assert.match(await field('Maintainer'), /^.+ <[^@\s]+@[^>\s]+>$/);
    const depends = (await field('Depends')).split(/,\s*/).map((d) => d.split(/\s/)[0]);
    for (const name of [
        'libreoffice-impress', 'php8.2-cli', 'fonts-noto-cjk', 'fonts-crosextra-carlito',
        'fonts-crosextra-caladea', 'fonts-croscore', 'fonts-liberation2', 'fonts-dejavu-core',
        // found by dpkg-shlibdeps in the programs and the extension
        'libqt6widgets6', 'libqt6gui6', 'libqt6core6', 'libpoppler-cpp0v5', 'libjpeg62-turbo',
        'zlib1g', 'libc6', 'libstdc++6',
    ]) {
        assert.ok(depends.includes(name), `Depends names ${name}: ${depends}`);
    }
    // dpkg-deb --info shows the same.
    const info = (await ok('dpkg-deb', ['--info', deb()])).stdout;
    assert.match(info, /^ Depends: .*libreoffice-impress.*php8\.2-cli/m);
    // No maintainer scripts: the system's triggers update the menu, icon and MIME caches.
    assert.doesNotMatch(info, /postinst|postrm|preinst|prerm/);
});

test('lintian finds no error or warning', {skip: !fs.existsSync('/usr/bin/lintian') && 'lintian is not installed'}, async () => {
    const r = await run('lintian', ['--fail-on', 'error,warning', deb()]);
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.doesNotMatch(r.stdout, /^[EW]: /m, r.stdout);
});

// The extensions of the presentations the wizard's picker offers, and the MIME types that the
// system's shared MIME database gives files of those names (other than text ones: ".pot" is
// also a translation template).
const PRESENTATIONS = ['ppt', 'pptx', 'pps', 'ppsx', 'pot', 'potx', 'odp'];
function presentationTypes() {
    const byExtension = new Map(PRESENTATIONS.map((e) => [e, new Set()]));
    for (const line of fs.readFileSync('/usr/share/mime/globs2', 'utf8').split('\n')) {
        const [, type, glob] = line.split(':');
        const extension = glob?.match(/^\*\.([a-z]+)$/)?.[1];
        if (byExtension.has(extension) && !type.startsWith('text/'))
            byExtension.get(extension).add(type);
    }
    for (const [extension, types] of byExtension)
        assert.ok(types.size > 0, `the MIME database knows .${extension}`);
    return new Set([...byExtension.values()].flatMap((types) => [...types]));
}

test('the desktop entry passes desktop-file-validate and opens every presentation format', async () => {
    const entry = path.join(PREFIX, 'share/applications/tevrano.desktop');
    const r = await run('desktop-file-validate', [entry]);
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.equal(r.stdout + r.stderr, '', 'no hints either');
    const text = fs.readFileSync(entry, 'utf8');
    const listed = text.match(/^MimeType=(.*)$/m)[1].split(';').filter((t) => t.length > 0);
    assert.deepEqual(new Set(listed), presentationTypes());
    // One file per start, after "--" so that no name is read as an option; the icon by name.
    assert.match(text, /^Exec=tevrano -- %f$/m);
    assert.match(text, /^Icon=tevrano$/m);
});

test('the AppStream metadata passes appstreamcli validate and names this release', async () => {
    const file = path.join(PREFIX, `share/metainfo/${APPSTREAM_ID}.metainfo.xml`);
    const r = await run('appstreamcli', ['validate', '--no-net', '--pedantic', file]);
    assert.equal(r.status, 0, r.stdout + r.stderr);
    assert.doesNotMatch(r.stdout, /^[EWP]: /m, r.stdout);
    const text = fs.readFileSync(file, 'utf8');
    assert.match(text, /<launchable type="desktop-id">tevrano\.desktop<\/launchable>/);
    const mediaTypes = [...text.matchAll(/<mediatype>([^<]*)<\/mediatype>/g)].map((m) => m[1]);
    assert.deepEqual(new Set(mediaTypes), presentationTypes());
    assert.match(text, new RegExp(`<release version="${VERSION.replace(/\./g, '\\.')}"`));
});

test('every icon has the size of its theme folder', () => {
    for (const size of ICON_SIZES) {
        const file = path.join(PREFIX, `share/icons/hicolor/${size}x${size}/apps/tevrano.png`);
        assert.deepEqual(pngSize(file), [size, size], file);
    }
    const svg = fs.readFileSync(path.join(PREFIX, 'share/icons/hicolor/scalable/apps/tevrano.svg'), 'utf8');
    assert.match(svg, /<svg [^>]*viewBox="0 0 256 256"/);
});

test('the manual pages are compressed for man and read without warnings', async () => {
    for (const page of ['tevrano', 'tevrano-convert']) {
        const file = path.join(PREFIX, `share/man/man1/${page}.1.gz`);
        const bytes = fs.readFileSync(file);
        // gzip with no stored name or time stamp (gzip -n), so the package builds alike.
        assert.equal(bytes.readUInt16BE(0), 0x1f8b);
        assert.equal(bytes[3] & 0x08, 0, 'no file name');
        assert.equal(bytes.readUInt32LE(4), 0, 'no time stamp');
        // As lintian reads it: every warning of groff on standard error.
        const r = await run('man', ['--warnings', '-E', 'UTF-8', '-l', '-Tutf8', '-Z', file],
                            {env: {...process.env, MANWIDTH: '80', LC_ALL: 'C.UTF-8'}});
        assert.equal(r.status, 0, r.stderr);
        assert.equal(r.stderr, '', r.stderr);
        const text = await run('man', ['-l', file], {env: {...process.env, LC_ALL: 'C.UTF-8'}});
        assert.match(text.stdout, new RegExp(`^NAME\\n\\s+${page} +- `, 'm'));
    }
});
