#!/usr/bin/env python3
"""The slideshow video made by hand: slide pictures joined by ffmpeg's xfade filter.

    xfade.py OUTPUT.mp4 PICTURE... [--hold 3] [--transition-frames 50] [--rate 31]

What a person does without Tevrano: every picture becomes a still input lasting its hold and
the transitions around it, neighbours are crossed by xfade (its wipes, circle, clock and
other transitions in turn, the nearest to Tevrano's masks), and the whole is encoded at a
constant frame rate with x264's preset "veryfast" into an MP4 with its index at the front,
as Tevrano's video is: 4:2:0, BT.709, the limited range. Every held frame is encoded.
"""
import argparse
import subprocess
import sys

# xfade's transitions nearest to the slideshow's eight masks, used in turn.
TRANSITIONS = ['wiperight', 'wipeleft', 'slideright', 'horzopen', 'circleopen', 'radial',
               'radial', 'circleopen']


def command(output, pictures, hold, frames, rate):
    """The ffmpeg command line."""
    transition = frames / rate
    args = ['ffmpeg', '-v', 'error', '-y']
    for i, picture in enumerate(pictures):
        # Each still lasts its hold and the transitions into it and out of it.
        length = hold + transition * (2 if 0 < i < len(pictures) - 1 else 1)
        args += ['-loop', '1', '-framerate', str(rate), '-t', f'{length:.4f}', '-i', picture]
    chain = []
    last = '[0:v]'
    offset = 0.0
    for i in range(1, len(pictures)):
        offset += hold + (transition if i > 1 else 0)
        out = f'[x{i}]'
        chain.append(f'{last}[{i}:v]xfade=transition={TRANSITIONS[(i - 1) % len(TRANSITIONS)]}:'
                     f'duration={transition:.4f}:offset={offset:.4f}{out}')
        last = out
    chain.append(f'{last}scale=out_color_matrix=bt709:out_range=tv,format=yuv420p[v]')
    args += ['-filter_complex', ';'.join(chain), '-map', '[v]', '-r', str(rate),
             '-c:v', 'libx264', '-preset', 'veryfast', '-colorspace', 'bt709',
             '-color_primaries', 'bt709', '-color_trc', 'bt709', '-color_range', 'tv',
             '-movflags', '+faststart', output]
    return args


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    parser.add_argument('output')
    parser.add_argument('pictures', nargs='+')
    parser.add_argument('--hold', type=float, default=3)
    parser.add_argument('--transition-frames', type=int, default=50)
    parser.add_argument('--rate', type=int, default=31)
    a = parser.parse_args()
    if len(a.pictures) < 2:
        sys.exit('xfade.py: two pictures at least')
    subprocess.run(command(a.output, a.pictures, a.hold, a.transition_frames, a.rate), check=True)


if __name__ == '__main__':
    main()
