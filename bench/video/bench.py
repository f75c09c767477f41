#!/usr/bin/env python3
"""Benchmark of the video (tevrano-convert --video) against ffmpeg.

  encode    The 105-slide bench deck (bench/convert/bench.py makes it) converted with --video
            (1080p: a 1440 x 1080 frame):
            the frames per second of its video phase (the movie stepped, every frame drawn on
            all cores, converted and encoded), from the first progress line of the video to
            the last frame, against ffmpeg encoding the same frames with the same settings
            (x264 "veryfast", constant quality 23, 4:2:0 in BT.709's limited range from
            32-bit RGB, a key frame at every hold, the index at the front), once with its
            threads "auto" and once with ours (a fifth fewer than the cores), the faster counting.
            The same frames: our video decoded once by ffmpeg into raw 32-bit BGRA (the
            format our drawing threads give the encoder), in order, one raw frame a frame.
            Target: ours >= 0.9 x ffmpeg's frame rate.
  slideshow The whole --video run of a 42-slide deck made from the fixtures (office export,
            movie, page, video) at 1080p against the slideshow made by hand at the same size:
            pdftoppm drawing the pages of the deck's PDF (made once by soffice beforehand, not
            timed) at the frame's size, then ffmpeg's xfade filter with the same encoder and
            preset (bench/video/xfade.py: every held frame encoded, 3 s a slide, transitions
            of 50 frames at 31 a second). Measured alternately, ours first. Target: ours <=
            0.30 x by hand. Then the same at 720p (a 960 x 720 frame), and the reference
            converter's --video (--reference: the program before the frame was the slide, a
            720 x 540 video of the stage) against ours at 720p, alternately: ours no slower.
  memory    A 2160p --video run of the 105-slide deck: the peak memory of tevrano-convert
            (target <= 1 GiB: frames and the pages' pictures stream, they are not all held).
Also reported: the video's frames and frames per second, file sizes against the movie's, and
the peak memory of every process of our runs (target at 1080p: tevrano-convert <= 400 MiB).

    bench/video/bench.py [--bin build/bin] [--runs 3] [--only encode,slideshow,memory]
                         [--reference /work/ref-bin/tevrano-convert]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), 'convert'))
import bench as convert_bench  # noqa: E402  (bench/convert/bench.py: decks, homes, memory)

RATE = 31
HOLD = 3
TARGET_ENCODE = 0.9
TARGET_SLIDESHOW = 0.30
MEMORY_TARGET_MIB = 400
MEMORY_TARGET_2160P_MIB = 1024
FRAME_LINE = re.compile(r'frame (\d+) of (\d+)')


def ours(converter, deck, base, options=(), reference=False):
    """One tevrano-convert --video run in a fresh home: seconds in all, seconds of the video
    phase, frames, peaks, the output folder and the home (kept for the caller)."""
    home, env = convert_bench.fresh_home(base)
    out = tempfile.mkdtemp(prefix='out-', dir=base)
    took, peaks, stamped = convert_bench.run_watched([converter, deck, out, '--video', *options],
                                                     env=env, crash_after_complete=reference)
    start = next(t for t, line in stamped if 'Playing the movie into the video' in line)
    frames = [(t, FRAME_LINE.search(line)) for t, line in stamped if FRAME_LINE.search(line)]
    end = frames[-1][0]
    count = int(frames[-1][1].group(2))
    return {'seconds': took, 'video': end - start, 'frames': count, 'peaks': peaks, 'out': out,
            'home': home}


def ffmpeg_encode(video, base, keys, threads='auto'):
    """ffmpeg encoding our video's frames, decoded once to raw BGRA, with our settings and
    `threads` encoder threads: (seconds, frames, bytes)."""
    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries',
                            'stream=width,height', '-of', 'csv=p=0', video],
                           check=True, capture_output=True, text=True).stdout.strip()
    width, height = probe.split(',')
    raw = os.path.join(base, 'frames.bgra')
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-i', video, '-fps_mode', 'passthrough',
                    '-pix_fmt', 'bgra', '-f', 'rawvideo', raw], check=True)
    frames = os.path.getsize(raw) // (int(width) * int(height) * 4)
    # The holds' frames as key frames, by their places in a constant-rate stream.
    force = ','.join(f'{k / RATE:.6f}' for k in keys)
    out = os.path.join(base, 'ffmpeg.mp4')
    start = time.monotonic()
    subprocess.run(['ffmpeg', '-v', 'error', '-y', '-f', 'rawvideo', '-pix_fmt', 'bgra',
                    '-s', f'{width}x{height}', '-r', str(RATE), '-i', raw,
                    '-vf', 'scale=out_color_matrix=bt709:out_range=tv:flags=bicubic',
                    '-c:v', 'libx264', '-preset', 'veryfast', '-threads', str(threads),
                    '-pix_fmt', 'yuv420p',
                    '-colorspace', 'bt709', '-color_primaries', 'bt709', '-color_trc', 'bt709',
                    '-color_range', 'tv', '-force_key_frames', force, '-movflags', '+faststart',
                    out], check=True)
    took = time.monotonic() - start
    os.remove(raw)
    return took, frames, os.path.getsize(out)


def key_frames(video):
    """The places (from 0) of the key frames of our video, in presentation order."""
    lines = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries',
                            'packet=pts_time,flags', '-of', 'csv=p=0', video],
                           check=True, capture_output=True, text=True).stdout.split()
    packets = sorted((float(t), flags.startswith('K')) for t, flags in
                     (line.split(',')[:2] for line in lines))
    return [i for i, (_, key) in enumerate(packets) if key]


def deck_pdf(deck, base):
    """The deck's PDF as soffice writes it (made once, not timed)."""
    pdf = os.path.join(base, os.path.splitext(os.path.basename(deck))[0] + '.pdf')
    if not os.path.exists(pdf):
        profile = convert_bench.fast_profile(tempfile.mkdtemp(prefix='pdf-', dir=base))
        subprocess.run(['soffice', f'-env:UserInstallation=file://{profile}', '--headless',
                        '--convert-to', 'pdf', '--outdir', base, deck], check=True,
                       capture_output=True)
    return pdf


def by_hand(pdf, size, base):
    """pdftoppm drawing the pages at `size` (width, height), then the xfade slideshow of them:
    (seconds, pdftoppm's seconds, the video's bytes)."""
    work = tempfile.mkdtemp(prefix='hand-', dir=base)
    out = os.path.join(work, 'xfade.mp4')
    start = time.monotonic()
    subprocess.run(['pdftoppm', '-png', '-scale-to-x', str(size[0]), '-scale-to-y', str(size[1]),
                    pdf, os.path.join(work, 'slide')], check=True)
    drawn = time.monotonic() - start
    pictures = sorted((f for f in os.listdir(work) if f.endswith('.png')),
                      key=lambda f: int(re.search(r'(\d+)\.png$', f).group(1)))
    subprocess.run([sys.executable, os.path.join(HERE, 'xfade.py'), out,
                    *(os.path.join(work, f) for f in pictures), '--hold', str(HOLD)], check=True)
    took = time.monotonic() - start
    size_bytes = os.path.getsize(out)
    shutil.rmtree(work)
    return took, drawn, size_bytes


def frame_size(video):
    probe = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v:0', '-show_entries',
                            'stream=width,height', '-of', 'csv=p=0', video],
                           check=True, capture_output=True, text=True).stdout.strip()
    return tuple(int(v) for v in probe.split(','))


def mib(kb):
    return kb / 1024


def report_memory(peaks, target=MEMORY_TARGET_MIB):
    for name, kb in sorted(peaks.items(), key=lambda kv: -kv[1]):
        print(f'    {name:<18} {mib(kb):7.1f} MiB')
    ours_peak = mib(peaks.get('tevrano-convert', 0))
    verdict = 'ok' if ours_peak <= target else 'MISSED'
    print(f'    tevrano-convert peak {ours_peak:.1f} MiB (target <= {target}): {verdict}')


def report_files(out, name, theirs, what):
    movie = os.path.getsize(os.path.join(out, 'output.swf'))
    video = os.path.getsize(os.path.join(out, f'{name}.mp4'))
    print(f'  files: movie {movie / 1e6:.2f} MB, our video {video / 1e6:.2f} MB '
          f'({video / movie:.2f} x the movie), {what} {theirs / 1e6:.2f} MB')


def encode_bench(converter, base, runs):
    deck = convert_bench.long_deck(105)
    ours_fps, theirs_fps = [], []
    # Ours runs x264 on a fifth fewer threads than cores, beside its drawing threads; ffmpeg is
    # measured with its own choice and with ours, and the faster of the two counts.
    cores = len(os.sched_getaffinity(0))
    for run in range(runs):
        r = ours(converter, deck, base)
        video = os.path.join(r['out'], 'deck-105.mp4')
        keys = key_frames(video)
        took, frames, size = ffmpeg_encode(video, base, keys)
        took_ours, _, _ = ffmpeg_encode(video, base, keys, cores - cores // 5)
        assert frames == r['frames'], f'{frames} raw frames, {r["frames"]} in our video'
        ours_fps.append(r['frames'] / r['video'])
        theirs_fps.append(frames / min(took, took_ours))
        print(f'  run {run + 1}: ours {r["frames"]} frames in {r["video"]:.2f} s '
              f'({ours_fps[-1]:.0f} fps), ffmpeg {took:.2f} s with threads auto '
              f'({frames / took:.0f} fps), {took_ours:.2f} s with {cores - cores // 5} '
              f'({frames / took_ours:.0f} fps)', flush=True)
        if run == runs - 1:
            report_files(r['out'], 'deck-105', size, "ffmpeg's")
            report_memory(r['peaks'])
        shutil.rmtree(r['out'])
        shutil.rmtree(r['home'])
    a, b = statistics.median(ours_fps), statistics.median(theirs_fps)
    verdict = 'ok' if a >= TARGET_ENCODE * b else 'MISSED'
    print(f'encode: ours {a:.0f} fps, ffmpeg {b:.0f} fps: {a / b:.2f} x '
          f'(target >= {TARGET_ENCODE}): {verdict}')


def slideshow_at(converter, deck, pdf, base, runs, size_name):
    """Ours at one size against the same by hand, alternately: (ours, by hand) medians."""
    ours_s, theirs_s = [], []
    for run in range(runs):
        r = ours(converter, deck, base, ['--video-size', size_name])
        video = os.path.join(r['out'], 'deck-42.mp4')
        size = frame_size(video)
        took, drawn, bytes_ = by_hand(pdf, size, base)
        ours_s.append(r['seconds'])
        theirs_s.append(took)
        print(f'  {size_name} run {run + 1}: ours {r["seconds"]:.2f} s (video {r["video"]:.2f} s, '
              f'{r["frames"]} frames of {size[0]} x {size[1]}, {r["frames"] / r["video"]:.0f} fps), '
              f'by hand {took:.2f} s (pdftoppm {drawn:.2f} s)', flush=True)
        if run == runs - 1:
            report_files(r['out'], 'deck-42', bytes_, 'by hand')
            report_memory(r['peaks'])
        shutil.rmtree(r['out'])
        shutil.rmtree(r['home'])
    a, b = statistics.median(ours_s), statistics.median(theirs_s)
    verdict = 'ok' if a <= TARGET_SLIDESHOW * b else 'MISSED'
    print(f'slideshow {size_name}: ours {a:.2f} s, by hand {b:.2f} s: {a / b:.2f} x '
          f'(target <= {TARGET_SLIDESHOW}): {verdict}', flush=True)
    return a, b


def slideshow_bench(converter, base, runs, reference=None):
    deck = convert_bench.long_deck(42)
    pdf = deck_pdf(deck, base)
    slideshow_at(converter, deck, pdf, base, runs, '1080p')
    slideshow_at(converter, deck, pdf, base, runs, '720p')
    if not reference:
        return
    # Today's 720p against the video before the frame was the slide, alternately.
    ours_s, theirs_s = [], []
    for run in range(runs):
        for who, program, options, into in ((True, converter, ['--video-size', '720p'], ours_s),
                                              (False, reference, [], theirs_s)):
            r = ours(program, deck, base, options, reference=not who)
            into.append(r['seconds'])
            print(f'  {"ours 720p" if who else "reference"} run {run + 1}: {r["seconds"]:.2f} s '
                  f'(video {r["video"]:.2f} s, {r["frames"]} frames of '
                  f'{"x".join(map(str, frame_size(os.path.join(r["out"], "deck-42.mp4"))))})',
                  flush=True)
            shutil.rmtree(r['out'])
            shutil.rmtree(r['home'])
    a, b = statistics.median(ours_s), statistics.median(theirs_s)
    verdict = 'ok' if a <= b else 'MISSED'
    print(f'720p against the reference video: ours {a:.2f} s, reference {b:.2f} s: {a / b:.2f} x '
          f'(target <= 1): {verdict}')


def memory_bench(converter, base, runs):
    deck = convert_bench.long_deck(105)
    peaks = []
    for run in range(max(1, min(runs, 2))):
        r = ours(converter, deck, base, ['--video-size', '2160p'])
        size = frame_size(os.path.join(r['out'], 'deck-105.mp4'))
        peaks.append(mib(r['peaks'].get('tevrano-convert', 0)))
        print(f'  2160p run {run + 1}: {r["seconds"]:.2f} s, {r["frames"]} frames of {size[0]} x '
              f'{size[1]}, tevrano-convert peak {peaks[-1]:.1f} MiB', flush=True)
        if run == 0:
            report_memory(r['peaks'], MEMORY_TARGET_2160P_MIB)
        shutil.rmtree(r['out'])
        shutil.rmtree(r['home'])
    verdict = 'ok' if max(peaks) <= MEMORY_TARGET_2160P_MIB else 'MISSED'
    print(f'memory 2160p: tevrano-convert peak {max(peaks):.1f} MiB '
          f'(target <= {MEMORY_TARGET_2160P_MIB}): {verdict}')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--bin', default=os.path.join(convert_bench.ROOT, 'build', 'bin'))
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--only', default='encode,slideshow,memory')
    parser.add_argument('--reference', help='an earlier tevrano-convert, for the 720p figure')
    a = parser.parse_args()
    converter = os.path.join(a.bin, 'tevrano-convert')
    base = tempfile.mkdtemp(prefix='tevrano-video-bench-')
    try:
        for what in a.only.split(','):
            print(f'{what}:', flush=True)
            if what == 'slideshow':
                slideshow_bench(converter, base, a.runs, a.reference)
            else:
                {'encode': encode_bench, 'memory': memory_bench}[what](converter, base, a.runs)
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == '__main__':
    main()
