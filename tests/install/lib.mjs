// Helpers of the install tests: the folders CTest names and what an install holds.
import fs from 'node:fs';

// Private homes, temporary folders and running programs, as the converter's tests have them.
export {makeHome, removeDir, run, tempDir} from '../cli/lib.mjs';

export const PREFIX = process.env.TEVRANO_PREFIX;
export const DESTDIR = process.env.TEVRANO_DESTDIR;
export const PACKAGES = process.env.TEVRANO_PACKAGES;
export const BUILD_BIN = process.env.TEVRANO_BUILD_BIN;  // the build's programs and kit
export const VERSION = process.env.TEVRANO_VERSION;
export const LIBRARYDIR = process.env.TEVRANO_LIBRARYDIR;  // relative to the prefix
export const DATADIR = process.env.TEVRANO_DATADIR;        // relative to the prefix
export const APPSTREAM_ID = process.env.TEVRANO_APPSTREAM_ID;
export const FIXTURES = process.env.TEVRANO_FIXTURES;
export const ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256];

// Every file of the installed tree, relative to a prefix: where the programs find them.
export function expectedFiles() {
    return [
        'bin/tevrano',
        'bin/tevrano-convert',
        `${LIBRARYDIR}/ming.so`,
        `${DATADIR}/php.ini`,
        `${DATADIR}/convertcolors.php`,
        `${DATADIR}/help.html`,
        `${DATADIR}/artwork/tevrano.svg`,
        'share/applications/tevrano.desktop',
        `share/metainfo/${APPSTREAM_ID}.metainfo.xml`,
        ...ICON_SIZES.map((s) => `share/icons/hicolor/${s}x${s}/apps/tevrano.png`),
        'share/icons/hicolor/scalable/apps/tevrano.svg',
        'share/man/man1/tevrano.1.gz',
        'share/man/man1/tevrano-convert.1.gz',
        'share/doc/tevrano/copyright',
        'share/doc/tevrano/changelog.gz',
    ];
}

// The width and height of a PNG file, from its header.
export function pngSize(file) {
    const bytes = fs.readFileSync(file);
    if (bytes.toString('latin1', 1, 4) !== 'PNG') throw new Error(`${file} is no PNG`);
    return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}
