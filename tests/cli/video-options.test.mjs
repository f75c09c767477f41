// tevrano-convert's --video and --hold: a .webm FILE of another folder, --video with --into,
// the command lines refused, an encoder that the system's libavcodec lacks (the stand-in
// library of tests/video hides it, TEVRANO_HIDE_ENCODERS), a video folder that is missing,
// and an interrupt while the video is encoded. Whatever fails keeps the old video.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {describe, test} from 'node:test';
import {CONVERTER, FIXTURES, assertMessage, convert, makeHome, processesMentioning, removeDir, run,
    tempDir} from './lib.mjs';
import {probe} from '../video/lib.mjs';

const DECK = path.join(FIXTURES, 'SampleShow.ppt');
const names = (dir) => fs.readdirSync(dir).sort();

describe('the video options', {concurrency: 3}, () => {
    test('a .webm FILE elsewhere is VP9 with its poster and page beside it; the output folder gets the movie and page only', async () => {
        const home = makeHome();
        const out = tempDir();
        const videos = tempDir();
        try {
            const file = path.join(videos, 'talk.final.webm');
            const r = await convert([DECK, out, '--video', file, '--hold', '1.5'], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            assert.deepEqual(names(out), ['SampleShow.htm', 'output.swf']);
            assert.deepEqual(names(videos), ['talk.final.poster.jpg', 'talk.final.video.htm', 'talk.final.vtt', 'talk.final.webm']);
            assert.match(r.stdout, new RegExp(`^Video page: ${videos}/talk.final.video.htm$`, 'm'));
            const v = probe(file);
            assert.equal(v.codec, 'vp9');
            assert.match(v.container, /webm/);
            assert.deepEqual(v.chapters.map((c) => c.title), ['Title of the first slide', 'This is the second slide']);
            // The two holds of 1.5 s, the rest whole frames at 31 a second.
            const frames = (v.chapters[1].end - 3) * 31;
            assert.ok(Math.abs(frames - Math.round(frames)) < 0.05, `${v.chapters[1].end} s`);
            const page = fs.readFileSync(path.join(videos, 'talk.final.video.htm'), 'utf8');
            assert.ok(page.includes('src="talk.final.webm"'));
            assert.ok(page.includes('var HOLD = 1.5;'));
            // The notes of the deck's notes pages, not their slide-number boxes.
            assert.match(fs.readFileSync(path.join(videos, 'talk.final.vtt'), 'utf8'),
                /^WEBVTT\n\n1\n00:00:00\.000 --> [\d:.]+\nI am the notes of the first slide\n\n2\n[\d:.]+ --> [\d:.]+\nThese are the notes of the 2nd slide\nTHIS LINE IS BOLD\n$/);
        } finally {
            removeDir(home.root);
            removeDir(out);
            removeDir(videos);
        }
    });

    test('with --into every deck gets its video in its folder', async () => {
        const home = makeHome();
        const root = tempDir();
        try {
            const r = await convert(['--into', root, '--video', DECK, path.join(FIXTURES, '42474-1.ppt')], {env: home.env});
            assert.equal(r.status, 0, r.stderr);
            for (const base of ['SampleShow', '42474-1']) {
                assert.deepEqual(names(path.join(root, base)),
                    [`${base}.htm`, `${base}.mp4`, `${base}.poster.jpg`, `${base}.video.htm`, `${base}.vtt`, 'output.swf']);
                assert.equal(probe(path.join(root, base, `${base}.mp4`)).chapters.length, 2);
            }
        } finally {
            removeDir(home.root);
            removeDir(root);
        }
    });

    test('wrong video options are refused before anything runs', async () => {
        const out = tempDir();
        const home = makeHome();
        try {
            const cases = [
                [[DECK, out, '--video', 'talk.avi'], /--video makes \.mp4 \(H\.264\) or \.webm \(VP9\) files, not 'talk\.avi'/],
                [[DECK, out, '--video=talk.mkv'], /not 'talk\.mkv'/],
                [[DECK, out, '--video', '--hold', '0'], /--hold takes seconds, from 0\.1 to 3600/],
                [[DECK, out, '--video', '--hold', 'soon'], /--hold takes seconds/],
                [[DECK, out, '--hold', '2'], /--hold goes with --video/],
                ...['0', 'abc', '4320p', '1080', ''].map((size) => [[DECK, out, '--video', '--video-size', size],
                    new RegExp(`--video-size is 720p, 1080p, 1440p or 2160p, not '${size}'`)]),
                [[DECK, out, '--video', '--video-size'], /--video-size needs a value/],
                [[DECK, out, '--video-size=720p'], /--video-size goes with --video/],
                [['--into', out, '--video=x.mp4', DECK], /--video with --into makes each presentation's "<name>\.mp4"/],
            ];
            for (const [args, message] of cases) {
                const r = await run(CONVERTER, args, {env: home.env});
                assert.equal(r.status, 2, `${args.join(' ')}: ${r.stderr}`);
                assert.match(r.stderr, message);
            }
            assert.deepEqual(names(out), []);
        } finally {
            removeDir(out);
            removeDir(home.root);
        }
    });

    test('an encoder that libavcodec lacks, or a missing folder for the video, is said and nothing is converted', async () => {
        assert.ok(process.env.TEVRANO_HIDE_ENCODERS, 'TEVRANO_HIDE_ENCODERS names the stand-in library');
        const out = tempDir();
        const home = makeHome();
        try {
            fs.writeFileSync(path.join(out, 'SampleShow.mp4'), 'the old video');
            const hidden = {...home.env, LD_PRELOAD: process.env.TEVRANO_HIDE_ENCODERS,
                TEVRANO_HIDDEN_ENCODERS: 'libx264,libvpx-vp9'};
            const cases = [
                [[DECK, out, '--video'], hidden, 'The video cannot be made: This system\'s FFmpeg has no H.264 encoder: libavcodec lacks libx264'],
                [[DECK, out, '--video', path.join(out, 'x.webm')], hidden, 'The video cannot be made: This system\'s FFmpeg has no VP9 encoder: libavcodec lacks libvpx-vp9'],
                [[DECK, out, `--video=${out}/gone/x.mp4`], home.env, `The video cannot be made: Cannot write the video '${out}/gone/x.mp4': No such file or directory`],
            ];
            for (const [args, env, message] of cases) {
                const r = await run(CONVERTER, args, {env});
                assert.equal(r.status, 1, r.stderr);
                assertMessage(r.stderr, message);
                assert.ok(!r.stderr.includes('Opening'), 'nothing was converted');
                assert.deepEqual(names(out), ['SampleShow.mp4']);
                assert.equal(fs.readFileSync(path.join(out, 'SampleShow.mp4'), 'utf8'), 'the old video');
            }
        } finally {
            removeDir(out);
            removeDir(home.root);
        }
    });

    test('an interrupt while the video is encoded ends it and keeps the old video, poster and page', async () => {
        const out = tempDir();
        const home = makeHome();
        try {
            const old = {'37625.mp4': 'the old video', '37625.poster.jpg': 'the old poster', '37625.video.htm': 'the old page'};
            for (const [name, text] of Object.entries(old)) fs.writeFileSync(path.join(out, name), text);
            let sentAt = 0;
            const r = await run(CONVERTER, [path.join(FIXTURES, '37625.ppt'), out, '--video'], {
                env: home.env,
                onStderr: (stderr, child) => {
                    if (!sentAt && /frame 200 of \d+/.test(stderr)) {
                        sentAt = Date.now();
                        child.kill('SIGTERM');
                    }
                },
            });
            assert.equal(r.signal, 'SIGTERM', r.stderr);
            assert.ok(sentAt, 'the video was under way');
            assert.ok(Date.now() - sentAt < 5000, 'the encoder ended promptly');
            const last = [...r.stderr.matchAll(/frame (\d+) of (\d+)/g)].at(-1);
            assert.ok(Number(last[1]) < Number(last[2]), `the video did not go on: ${last[0]}`);
            assert.ok(!r.stderr.includes('Convert complete!'));
            for (const [name, text] of Object.entries(old)) {
                assert.equal(fs.readFileSync(path.join(out, name), 'utf8'), text, name);
            }
            // The movie and its page were written before; no temporary file is left.
            assert.deepEqual(names(out), ['37625.htm', ...Object.keys(old), 'output.swf'].sort());
            assert.deepEqual(fs.readdirSync(home.tmp), []);
            assert.deepEqual(processesMentioning(home.tmp), [], 'LibreOffice still runs');
        } finally {
            removeDir(out);
            removeDir(home.root);
        }
    });
});
