// What the slides say, in the video and its page: a deck made here (a flat OpenDocument
// presentation, converted by LibreOffice as any deck) with titles, body text, speaker notes
// (one set in a script that the installed fonts lack), links of every kind of scheme, a title
// of 10,000 characters and one holding tabs and line breaks. The page lists every slide with
// its text and links, escaped; the MP4 carries the notes as a mov_text stream, the WebM as a
// WebVTT stream, and "<video name>.vtt" beside either; a deck without notes, or a run with
// --no-captions, has none of them; the same deck saved as .pptx and .ppt, and a long deck
// written in ranges by several offices, keep every slide's words. FFmpeg's own programs read
// the videos.
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {convert, flatDeck, makeHome, removeDir, tempDir} from './lib.mjs';
import {probe} from '../video/lib.mjs';

const esc = (t) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const frame = (kind, y, body) =>
    `<draw:frame presentation:style-name="pr1" draw:layer="layout" svg:width="25cm" svg:height="${kind === 'title' ? 3 : 12}cm" svg:x="1.5cm" ` +
    `svg:y="${y}cm" presentation:class="${kind}"><draw:text-box>${body}</draw:text-box></draw:frame>`;
const paragraphs = (text) => text.split('\n').map((l) => `<text:p>${esc(l)}</text:p>`).join('');
const link = (href, text) => `<text:a xlink:type="simple" xlink:href="${esc(href)}">${esc(text)}</text:a>`;

const ADLAM = '\u{1E900}\u{1E922}\u{1E92A}';  // in no font of the test machines
const LONG_TITLE = 'Long '.repeat(2000);
// The slides: title markup, body markup, notes.
const SLIDES = [
    {title: esc('Words & <b>links</b> --> here'),
        body: `<text:p>First body line</text:p><text:p>Visit ${link('https://example.org/a?b=1&c=2', 'the site')} or ${link('mailto:someone@example.org', 'write')}</text:p>`,
        notes: 'Say hello first.\nThen the <script>alert(1)</script> part & more'},
    {title: 'Tabs<text:tab/>and<text:line-break/>breaks',
        body: `<text:p>${link('javascript:alert(1)', 'bad one')} and ${link('file:///etc/passwd', 'a file')} and ${link('http://example.com/', 'plain')}</text:p>`,
        notes: ''},
    {title: esc(LONG_TITLE), body: '<text:p>Body of the long one</text:p>', notes: `${ADLAM} notes`},
];

// The flat presentation of `slides` ({title, body, notes} as above).
function wordsDeck(slides = SLIDES) {
    const pages = slides.map((s, i) =>
        `<draw:page draw:name="s${i + 1}" draw:master-page-name="Default" presentation:presentation-page-layout-name="AL1T1">` +
        `${frame('title', 1, `<text:p>${s.title}</text:p>`)}${frame('outline', 5, s.body)}` +
        (s.notes ? `<presentation:notes><draw:page-thumbnail svg:width="14cm" svg:height="10cm" svg:x="3cm" svg:y="2cm" presentation:class="page"/>${frame('notes', 13, paragraphs(s.notes))}</presentation:notes>` : '') +
        '</draw:page>');
    return `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.presentation">
<office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="21cm"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
<office:body><office:presentation>${pages.join('')}</office:presentation></office:body>
</office:document>
`;
}

// The cues of a WebVTT text: [{start, end, text}], times in seconds.
function cues(vtt) {
    const seconds = (t) => t.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);
    const found = [];
    for (const block of vtt.replace(/\r/g, '').split(/\n\n+/)) {
        const lines = block.split('\n');
        const at = lines.findIndex((l) => l.includes(' --> '));
        if (at < 0) continue;
        const [start, end] = lines[at].split(' --> ').map((t) => seconds(t.trim().split(' ')[0]));
        found.push({start, end, text: lines.slice(at + 1).join('\n').replace(/\n+$/, '')});
    }
    return found;
}

// The captions stream of a video as FFmpeg reads it: its codec and its cues.
function captionsOf(file) {
    const r = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 's', '-show_streams', '-of', 'json', file],
        {encoding: 'utf8'});
    assert.equal(r.status, 0, r.stderr);
    const streams = JSON.parse(r.stdout).streams;
    if (!streams.length) return null;
    // WebVTT as it is stored; mov_text through FFmpeg's decoder.
    const copy = streams[0].codec_name === 'webvtt' ? ['-c', 'copy'] : [];
    const w = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-map', '0:s:0', ...copy, '-f', 'webvtt', '-'], {encoding: 'utf8'});
    assert.equal(w.status, 0, w.stderr);
    return {count: streams.length, codec: streams[0].codec_name, cues: cues(w.stdout)};
}

// `deck` saved by LibreOffice as `format` (pptx, ppt) into `dir`, with a profile of its own.
function savedAs(deck, format, dir) {
    const r = spawnSync('soffice', [`-env:UserInstallation=file://${dir}/profile`, '--headless', '--convert-to', format,
        '--outdir', dir, deck], {encoding: 'utf8', timeout: 120_000});
    const saved = path.join(dir, `${path.basename(deck, '.fodp')}.${format}`);
    assert.ok(fs.existsSync(saved), `${format}: ${r.stdout}${r.stderr}`);
    fs.rmSync(path.join(dir, 'profile'), {recursive: true, force: true});
    return saved;
}

const decodeEntities = (t) => t.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
const dataTrack = (page, id) => {
    const m = page.match(new RegExp(`<track id="${id}"[^>]* src="data:text/vtt;charset=utf-8,([^"]*)"`));
    return m ? decodeURIComponent(m[1]) : null;
};
const near = (a, b) => Math.abs(a - b) < 0.002;

// The notes' cues as every carrier must hold them, against the video's chapters.
function assertNotesCues(found, chapters, escaped) {
    const amp = escaped ? (t) => esc(t).replace(/&quot;/g, '"') : (t) => t;
    assert.deepEqual(found.map((c) => c.text), [amp(SLIDES[0].notes), amp(SLIDES[2].notes)]);
    for (const [cue, slide] of [[found[0], 0], [found[1], 2]]) {
        assert.ok(near(cue.start, chapters[slide].start) && near(cue.end, chapters[slide].end),
            `${JSON.stringify(cue)} against ${JSON.stringify(chapters[slide])}`);
    }
}

describe('the slides\' words', {concurrency: 2}, () => {
    test('the page lists every slide with its text and links, escaped, and the notes are captions in the page, the MP4 and the .vtt', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const deck = path.join(out, 'words.fodp');
            fs.writeFileSync(deck, wordsDeck());
            const r = await convert([deck, out, '--video'], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            const page = fs.readFileSync(path.join(out, 'words.video.htm'), 'utf8');

            // The list: an item a slide, its title a link to it, its text, its links.
            const items = [...page.matchAll(/<li id="slide-(\d+)"><a class="go" href="#slide-\1" data-slide="(\d+)">([^<]*)<\/a>/g)];
            assert.deepEqual(items.map((m) => [m[1], m[2]]), [['1', '0'], ['2', '1'], ['3', '2']]);
            assert.equal(items[0][3], 'Words &amp; &lt;b&gt;links&lt;/b&gt; --&gt; here');
            assert.equal(items[1][3], 'Tabs and breaks');
            assert.equal(items[2][3], `${LONG_TITLE.slice(0, 99).trim()}\u2026`.replace(/ \u2026$/, '\u2026'));
            assert.ok(page.includes('<p>Words &amp; &lt;b&gt;links&lt;/b&gt; --&gt; here<br>First body line<br>Visit the site or write</p>'));
            assert.ok(page.includes('<p>Tabs and<br>breaks<br>bad one and a file and plain</p>'));
            // The long title's text is cut at 5,000 characters.
            const long = page.match(/<li id="slide-3">[^\n]*\n<p>([^<]*)/)[1];
            assert.equal([...long].length, 5001);
            assert.ok(long.endsWith('\u2026'));
            // Openable links open in a new tab, without opener or referrer; others are text.
            const opened = (url) => `<a href="${esc(url)}" target="_blank" rel="noopener noreferrer">${esc(url)}</a>`;
            for (const url of ['https://example.org/a?b=1&c=2', 'mailto:someone@example.org', 'http://example.com/'])
                assert.ok(page.includes(opened(url)), url);
            for (const url of ['javascript:alert(1)', 'file:///etc/passwd']) {
                assert.ok(page.includes(`<li>${url}</li>`), url);
                assert.ok(!page.includes(`href="${url}`), url);
            }
            // The link areas over the held slides: the three openable ones, each on its slide.
            const areas = [...page.matchAll(/<a class="area hidden" data-slide="(\d)" href="([^"]*)" target="_blank" rel="noopener noreferrer"[^>]*style="left: ([\d.]+)%; top: ([\d.]+)%; width: ([\d.]+)%; height: ([\d.]+)%"/g)];
            assert.deepEqual(areas.map((m) => [m[1], decodeEntities(m[2])]),
                [['0', 'https://example.org/a?b=1&c=2'], ['0', 'mailto:someone@example.org'], ['1', 'http://example.com/']]);
            for (const m of areas) {
                const [left, top, width, height] = m.slice(3).map(Number);
                assert.ok(width > 1 && height > 1 && left + width <= 100 && top + height <= 100, m[0]);
            }
            // The description: the first slide's text on one line.
            const description = 'Words &amp; &lt;b&gt;links&lt;/b&gt; --&gt; here First body line Visit the site or write';
            assert.ok(page.includes(`<meta name="description" content="${description}">`));
            assert.ok(page.includes(`<meta property="og:description" content="${description}">`));
            // Nothing of the deck stands unescaped in the markup.
            assert.ok(!page.includes('<b>links') && !page.includes('<script>alert'));

            // The captions: in the page (with its CC button), the MP4 and the .vtt.
            const chapters = probe(path.join(out, 'words.mp4')).chapters;
            assert.equal(chapters.length, 3);
            assert.ok(page.includes('<button id="cc"'));
            assertNotesCues(cues(dataTrack(page, 'captions')), chapters, true);
            const file = fs.readFileSync(path.join(out, 'words.vtt'), 'utf8');
            assert.equal(file, dataTrack(page, 'captions'));
            assert.ok(file.includes(ADLAM));
            const mp4 = captionsOf(path.join(out, 'words.mp4'));
            assert.equal(mp4.count, 1);
            assert.equal(mp4.codec, 'mov_text');
            assertNotesCues(mp4.cues.filter((c) => c.text), chapters, false);
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('the WebM has the notes as a WebVTT stream; --no-captions leaves out the stream, the track and the .vtt', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const deck = path.join(out, 'words.fodp');
            fs.writeFileSync(deck, wordsDeck());
            const video = path.join(out, 'talk.webm');
            const r = await convert([deck, out, '--video', video], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            const webm = captionsOf(video);
            assert.equal(webm.codec, 'webvtt');
            // The cues' text as WebVTT markup, escaped.
            assertNotesCues(webm.cues, probe(video).chapters, true);
            assert.ok(fs.existsSync(path.join(out, 'talk.vtt')));

            const again = await convert([deck, out, '--video', video, '--no-captions'], {env: home.env});
            assert.equal(again.status, 0, again.stderr);
            assert.equal(captionsOf(video), null);
            assert.ok(!fs.existsSync(path.join(out, 'talk.vtt')), 'the earlier captions are gone');
            const page = fs.readFileSync(path.join(out, 'talk.video.htm'), 'utf8');
            assert.ok(!page.includes('id="captions"') && !page.includes('id="cc"'));
            assert.ok(page.includes('<li id="slide-1">'), 'the list stays');
            // A read-only earlier file is kept, as the other outputs are.
            fs.writeFileSync(path.join(out, 'talk.vtt'), 'WEBVTT\n');
            fs.chmodSync(path.join(out, 'talk.vtt'), 0o444);
            const kept = await convert([deck, out, '--video', video, '--no-captions'], {env: home.env});
            assert.equal(kept.status, 0, kept.stderr);
            assert.equal(fs.readFileSync(path.join(out, 'talk.vtt'), 'utf8'), 'WEBVTT\n');
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('a .pptx and a .ppt of the deck, as LibreOffice saves them, give the same notes and links', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const deck = path.join(out, 'words.fodp');
            fs.writeFileSync(deck, wordsDeck());
            for (const format of ['pptx', 'ppt']) {
                const saved = savedAs(deck, format, out);
                const folder = path.join(out, format);
                fs.mkdirSync(folder);
                const r = await convert([saved, folder, '--video'], {env: home.env});
                assert.equal(r.status, 0, `${format}: ${r.stderr}`);
                const chapters = probe(path.join(folder, 'words.mp4')).chapters;
                assertNotesCues(cues(fs.readFileSync(path.join(folder, 'words.vtt'), 'utf8')), chapters, true);
                const page = fs.readFileSync(path.join(folder, 'words.video.htm'), 'utf8');
                const areas = [...page.matchAll(/<a class="area hidden" data-slide="(\d)" href="([^"]*)"/g)];
                assert.deepEqual(areas.map((m) => [m[1], decodeEntities(m[2])]),
                    [['0', 'https://example.org/a?b=1&c=2'], ['0', 'mailto:someone@example.org'], ['1', 'http://example.com/']],
                    format);
                assert.ok(page.includes('<li>javascript:alert(1)</li>'), format);
            }
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('a long deck, written in ranges by several offices, has every slide\'s words', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const count = 40;
            const slides = Array.from({length: count}, (_, i) => ({
                title: `Slide title ${i + 1}`,
                body: `<text:p>Body ${i + 1} ${link(`https://example.org/${i + 1}`, 'link')}</text:p>`,
                notes: `Notes ${i + 1}`,
            }));
            const deck = path.join(out, 'long.fodp');
            fs.writeFileSync(deck, wordsDeck(slides));
            const r = await convert([deck, out, '--video', '--hold', '0.1'], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            const ranges = r.stderr.match(/LibreOffice wrote slides \d+ to \d+ of 40/g) || [];
            assert.ok(ranges.length > 1, `written in ranges: ${r.stderr}`);
            const page = fs.readFileSync(path.join(out, 'long.video.htm'), 'utf8');
            for (let i = 1; i <= count; i++) {
                assert.ok(page.includes(`data-slide="${i - 1}">Slide title ${i}</a>\r\n<p>Slide title ${i}<br>Body ${i} link</p>`), `slide ${i}`);
                assert.ok(page.includes(`<a class="area hidden" data-slide="${i - 1}" href="https://example.org/${i}"`), `slide ${i}'s link`);
            }
            const found = cues(fs.readFileSync(path.join(out, 'long.vtt'), 'utf8'));
            assert.deepEqual(found.map((c) => c.text), slides.map((s) => s.notes));
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });

    test('a deck without notes, text or links gets no captions and a list of its slides\' numbers', async () => {
        const home = makeHome();
        const out = tempDir();
        try {
            const deck = path.join(out, 'plain.fodp');
            fs.writeFileSync(deck, flatDeck([{colour: '#cc2222'}, {colour: '#22cc22'}]));
            const r = await convert([deck, out, '--video'], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            assert.deepEqual(fs.readdirSync(out).sort(),
                ['output.swf', 'plain.fodp', 'plain.htm', 'plain.mp4', 'plain.poster.jpg', 'plain.video.htm']);
            assert.equal(captionsOf(path.join(out, 'plain.mp4')), null);
            const page = fs.readFileSync(path.join(out, 'plain.video.htm'), 'utf8');
            assert.ok(!page.includes('id="captions"') && !page.includes('id="cc"') && !page.includes('class="area'));
            assert.ok(page.includes('<a class="go" href="#slide-2" data-slide="1">Slide 2</a>'));
            assert.ok(page.includes('<meta name="description" content="Slide 1">'));
        } finally {
            removeDir(home.root);
            removeDir(out);
        }
    });
});
