#!/usr/bin/env python3
"""Benchmark of one conversion of a deck (default: tests/cli/fixtures/37625.ppt, 29 slides).

Times each phase of tevrano-convert (from its progress lines) and the whole run, and in the
same session the same export done by hand with the same tools:
    soffice --headless --convert-to pdf, then pdftoppm -jpeg -scale-to-x 720 -scale-to-y 540
(with a fresh LibreOffice profile, as the converter uses one, and with a warm one).
Peak memory (VmHWM) of every process is sampled from /proc every 10 ms.

    bench/convert/bench.py [--bin build/bin] [--deck file.ppt] [--runs 3]

Target: the whole conversion, movie included, within 1.2 x the by-hand export.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


class MemoryWatch:
    """Samples the peak resident size of a process and all its descendants by name."""

    def __init__(self, pid):
        self.root = pid
        self.peaks = {}  # (pid, name) -> kB
        self._stop = False
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _children(self):
        kids = {}
        for entry in os.listdir('/proc'):
            if not entry.isdigit():
                continue
            try:
                with open(f'/proc/{entry}/stat') as f:
                    stat = f.read()
                ppid = int(stat[stat.rfind(')') + 2:].split()[1])
                kids.setdefault(ppid, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
        return kids

    def _sample(self):
        kids = self._children()
        todo = [self.root]
        while todo:
            pid = todo.pop()
            todo.extend(kids.get(pid, []))
            try:
                with open(f'/proc/{pid}/status') as f:
                    fields = dict(line.split(':', 1) for line in f if ':' in line)
                name = fields['Name'].strip()
                hwm = int(fields.get('VmHWM', '0 kB').split()[0])
                key = (pid, name)
                self.peaks[key] = max(self.peaks.get(key, 0), hwm)
            except (OSError, KeyError, ValueError):
                pass

    def _run(self):
        while not self._stop:
            self._sample()
            time.sleep(0.01)

    def stop(self):
        self._stop = True
        self._thread.join()

    def by_name(self):
        out = {}
        for (_, name), kb in self.peaks.items():
            out[name] = max(out.get(name, 0), kb)
        return out


def run_watched(args, env=None, cwd=None, lines=None):
    """Runs a command; returns (seconds, peaks by process name, stderr lines with times)."""
    start = time.monotonic()
    proc = subprocess.Popen(args, env=env, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True)
    watch = MemoryWatch(proc.pid)
    stamped = []

    def read_err():
        for line in proc.stderr:
            stamped.append((time.monotonic() - start, line.rstrip('\n')))

    reader = threading.Thread(target=read_err)
    reader.start()
    out = proc.stdout.read()
    proc.wait()
    reader.join()
    took = time.monotonic() - start
    watch.stop()
    if proc.returncode != 0:
        sys.exit(f'{args[0]} failed ({proc.returncode}):\n{out}\n' + '\n'.join(l for _, l in stamped))
    return took, watch.by_name(), stamped


PHASES = [
    ('staging', 'Staging'),
    ('office: open + PDF', 'Opening'),
    ('export: pictures', 'Exporting slide 1 of'),
    ('script', 'Writing the script'),
    ('interpreter', 'Running the interpreter'),
    ('pickup', 'Moving the movie'),
    ('page', 'Writing the page'),
]


def phases(stamped, total):
    marks = []
    for name, prefix in PHASES:
        at = next((t for t, l in stamped if prefix in l), None)
        marks.append((name, at))
    out = {}
    for i, (name, at) in enumerate(marks):
        end = marks[i + 1][1] if i + 1 < len(marks) else total
        out[name] = (end - at) if at is not None and end is not None else float('nan')
    return out


def fresh_home(base):
    home = tempfile.mkdtemp(prefix='home-', dir=base)
    for d in ('data', 'config', 'runtime', 'tmp'):
        os.makedirs(os.path.join(home, d), mode=0o700)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f'{home}/data', XDG_CONFIG_HOME=f'{home}/config',
               XDG_RUNTIME_DIR=f'{home}/runtime', TMPDIR=f'{home}/tmp')
    return home, env


def by_hand(deck, base, profile):
    work = tempfile.mkdtemp(prefix='hand-', dir=base)
    t0 = time.monotonic()
    t1, mem1, _ = run_watched(['soffice', f'-env:UserInstallation=file://{profile}', '--headless',
                               '--convert-to', 'pdf', '--outdir', work, deck])
    pdf = os.path.join(work, os.path.splitext(os.path.basename(deck))[0] + '.pdf')
    t2, mem2, _ = run_watched(['pdftoppm', '-jpeg', '-scale-to-x', '720', '-scale-to-y', '540', pdf,
                               os.path.join(work, 'slide')])
    total = time.monotonic() - t0
    shutil.rmtree(work)
    return total, t1, t2, {**mem1, **mem2}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--bin', default=os.path.join(ROOT, 'build', 'bin'))
    ap.add_argument('--deck', default=os.path.join(ROOT, 'tests', 'cli', 'fixtures', '37625.ppt'))
    ap.add_argument('--runs', type=int, default=3)
    a = ap.parse_args()
    converter = os.path.join(a.bin, 'tevrano-convert')
    for tool in ('soffice', 'pdftoppm', 'php'):
        if shutil.which(tool) is None:
            sys.exit(f'{tool} is not on PATH')
    if not os.access(converter, os.X_OK):
        sys.exit(f'no converter at {converter} (build first)')

    base = tempfile.mkdtemp(prefix='tevrano-bench-convert-')
    try:
        whole, hand_fresh, hand_warm = [], [], []
        phase_runs, mem_conv, mem_hand = [], {}, {}
        warm_profile = os.path.join(base, 'warm-profile')
        by_hand(a.deck, base, warm_profile)  # makes the warm profile
        for _ in range(a.runs):
            # The converter, in a fresh home (first conversion: the kit is staged too).
            home, env = fresh_home(base)
            out = tempfile.mkdtemp(prefix='out-', dir=base)
            took, mem, stamped = run_watched([converter, a.deck, out], env=env)
            whole.append(took)
            phase_runs.append(phases(stamped, took))
            for k, v in mem.items():
                mem_conv[k] = max(mem_conv.get(k, 0), v)
            shutil.rmtree(home)
            shutil.rmtree(out)
            # By hand, fresh profile and warm profile.
            fresh_profile = tempfile.mkdtemp(prefix='profile-', dir=base)
            total, t1, t2, mem = by_hand(a.deck, base, fresh_profile)
            shutil.rmtree(fresh_profile)
            hand_fresh.append((total, t1, t2))
            for k, v in mem.items():
                mem_hand[k] = max(mem_hand.get(k, 0), v)
            hand_warm.append(by_hand(a.deck, base, warm_profile)[:3])

        med = statistics.median
        print(f'deck: {a.deck}   runs: {a.runs}   cores: {os.cpu_count()}')
        print('\ntevrano-convert, median seconds per phase:')
        for name, _ in PHASES:
            print(f'  {name:22s} {med(p[name] for p in phase_runs):7.3f}')
        w = med(whole)
        print(f'  {"whole conversion":22s} {w:7.3f}   (runs: {", ".join(f"{x:.2f}" for x in whole)})')
        hf = med(t for t, _, _ in hand_fresh)
        hw = med(t for t, _, _ in hand_warm)
        print('\nby hand (soffice --convert-to pdf, then pdftoppm -jpeg 720x540), median seconds:')
        print(f'  fresh profile: {hf:7.3f}  (soffice {med(x for _, x, _ in hand_fresh):.3f}, '
              f'pdftoppm {med(x for _, _, x in hand_fresh):.3f})')
        print(f'  warm profile:  {hw:7.3f}  (soffice {med(x for _, x, _ in hand_warm):.3f}, '
              f'pdftoppm {med(x for _, _, x in hand_warm):.3f})')
        print(f'\nratio whole / by hand: {w / hf:.2f} (fresh profile), {w / hw:.2f} (warm profile); '
              f'target <= 1.20')
        print('\npeak memory (VmHWM, MiB), converter run:')
        for k, v in sorted(mem_conv.items(), key=lambda kv: -kv[1]):
            print(f'  {k:20s} {v / 1024:8.1f}')
        print('peak memory (VmHWM, MiB), by hand:')
        for k, v in sorted(mem_hand.items(), key=lambda kv: -kv[1]):
            print(f'  {k:20s} {v / 1024:8.1f}')
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == '__main__':
    main()
