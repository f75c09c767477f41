#!/usr/bin/env python3
"""Benchmark of tevrano-convert against the same export done by hand.

By hand means what a person would type with the same tools:
    soffice --headless --convert-to pdf deck.ppt; pdftoppm -jpeg -scale-to-x 720 -scale-to-y 540
twice over, with two LibreOffice profiles made beforehand:
  hand        a profile that LibreOffice made headless, as the issue's figures had it: such a
              profile never records the office's version, so every start runs LibreOffice's
              graphics self-tests (about 1.6 s here); the targets are judged against this one;
  hand-fast   a profile that knows its version, as one used through LibreOffice's window does:
              no self-tests; shown as the stricter comparison.
Runs alternate (ours, hand, hand-fast, ours, ...) so that a busy machine hurts all alike; the
figures are medians. Peak memory (VmHWM) of every process is sampled from /proc every 10 ms.

Decks: a 105-slide deck that LibreOffice makes from tests/cli/fixtures/37625.ppt (made once,
kept in build/bench/, never in git) and the 29-slide fixture itself.

Measured, with the targets (judged on the 105-slide deck, and the batch):
  cold      first conversion, offices not running, all cores       <= 0.30 x by hand
  cold-2    the same, both held to two cores (taskset -c 0,1)       <= 0.85 x by hand
  warm      a conversion with the offices already running           <= 0.20 x by hand
            (the second deck of a batch of two, one deck at a time)
  batch     a batch of 10 decks, several at once                    <= 0.15 x the sum by hand
  memory    peak of any one process of ours                         <= 300 MiB
            peak of all of them together (their resident sizes
            summed at each sample)                                  <= 1.5 GiB

Besides the phases of a conversion, the ranges of slides that the offices wrote and when
(the converter's "LibreOffice wrote slides A to B" lines) show how many offices worked on a
deck at once.

    bench/convert/bench.py [--bin build/bin] [--runs 3] [--only cold,cold-2,warm,batch]
                           [--offices K]
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FIXTURES = os.path.join(ROOT, 'tests', 'cli', 'fixtures')
TWO_CORES = ['taskset', '-c', '0,1']
TARGETS = {'cold': 0.30, 'cold-2': 0.85, 'warm': 0.20, 'batch': 0.15}
MEMORY_TARGET_MIB = 300
TOTAL_MEMORY_TARGET_MIB = 1536
LONG_DECK = 'deck-105.ppt'
RANGE = re.compile(r'LibreOffice wrote slides (\d+) to (\d+) of (\d+) \(([\d.]+) s to ([\d.]+) s\)')


class MemoryWatch:
    """Samples the peak resident size of a process and all its descendants by name."""

    def __init__(self, pid):
        self.root = pid
        self.peaks = {}  # (pid, name) -> kB
        self.total = 0   # the highest sum of the resident sizes at one sample, kB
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
        now = 0
        while todo:
            pid = todo.pop()
            todo.extend(kids.get(pid, []))
            try:
                with open(f'/proc/{pid}/status') as f:
                    fields = dict(line.split(':', 1) for line in f if ':' in line)
                name = fields['Name'].strip()
                hwm = int(fields.get('VmHWM', '0 kB').split()[0])
                now += int(fields.get('VmRSS', '0 kB').split()[0])
                key = (pid, name)
                self.peaks[key] = max(self.peaks.get(key, 0), hwm)
            except (OSError, KeyError, ValueError):
                pass
        self.total = max(self.total, now)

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


def run_watched(args, env=None, crash_after_complete=False):
    """Runs a command; returns (seconds, peaks by process name, stderr lines with times).
    `crash_after_complete`: a crash (SIGSEGV) once the conversion said "Convert complete!"
    counts as a run, as converters before the offices' bridges were torn down in order had
    one now and then at their exit."""
    start = time.monotonic()
    proc = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
    completed = 'Convert complete!' in out or any('Convert complete!' in l for _, l in stamped)
    if crash_after_complete and proc.returncode == -11 and completed:
        print(f'  ({args[0]} crashed after "Convert complete!", as it did then)', flush=True)
    elif proc.returncode != 0:
        sys.exit(f'{args[0]} failed ({proc.returncode}):\n{out}\n' + '\n'.join(l for _, l in stamped))
    peaks = watch.by_name()
    peaks[TOTAL] = watch.total
    return took, peaks, stamped


TOTAL = 'all together'

PHASES = [
    ('staging', 'Staging'),
    ('office: open + first PDF', 'Opening'),
    ('pictures', 'Exporting slide 1 of'),
    ('script', 'Writing the script'),
    ('interpreter', 'Running the interpreter'),
    ('pickup', 'Moving the movie'),
    ('page', 'Writing the page'),
    ('ending', 'Convert complete!'),
]


def phases(lines, total):
    """Seconds per phase of the (time, line) pairs of one conversion, which ends at `total`
    seconds; and under 'ranges' the ranges the offices wrote: (first, last, began, ended) in
    seconds since the export began, and under 'offices at once' how many offices
    wrote at the same time at the most."""
    marks = [(name, next((t for t, l in lines if prefix in l), None)) for name, prefix in PHASES]
    out = {}
    for i, (name, at) in enumerate(marks):
        nxt = marks[i + 1][1] if i + 1 < len(marks) else total
        out[name] = (nxt - at) if at is not None and nxt is not None else float('nan')
    ranges = []
    for _, l in lines:
        m = RANGE.search(l)
        if m:
            ranges.append((int(m[1]), int(m[2]), float(m[4]), float(m[5])))
    out['ranges'] = ranges
    events = sorted([(r[2], 1) for r in ranges] + [(r[3], -1) for r in ranges])
    most = now = 0
    for _, step in events:
        now += step
        most = max(most, now)
    out['offices at once'] = most
    return out


def of_deck(stamped, number, count):
    """The (time, line) pairs of deck `number` of a batch of `count` (its "[n/N]" lines)."""
    tag = f'[{number}/{count}] '
    return [(t, l) for t, l in stamped if tag in l]


def fresh_home(base):
    home = tempfile.mkdtemp(prefix='home-', dir=base)
    for d in ('data', 'config', 'runtime', 'tmp'):
        os.makedirs(os.path.join(home, d), mode=0o700)
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f'{home}/data', XDG_CONFIG_HOME=f'{home}/config',
               XDG_RUNTIME_DIR=f'{home}/runtime', TMPDIR=f'{home}/tmp')
    return home, env


def fast_profile(base):
    """A profile folder for the export by hand that knows the installed version."""
    profile = os.path.join(base, 'hand-fast-profile')
    with open('/usr/lib/libreoffice/share/registry/main.xcd') as f:
        xcd = f.read()
    at = xcd.index('oor:name="ooSetupVersion">')
    version = xcd[xcd.index('<value>', at) + 7:xcd.index('</value>', at)]
    os.makedirs(os.path.join(profile, 'user'))
    with open(os.path.join(profile, 'user', 'registrymodifications.xcu'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<oor:items xmlns:oor="http://openoffice.org/2001/registry">'
                '<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" '
                f'oor:op="fuse"><value>{version}</value></prop></item></oor:items>\n')
    return profile


def by_hand(deck, base, profile, prefix=()):
    """The export by hand; (seconds, soffice seconds, pdftoppm seconds, peaks)."""
    work = tempfile.mkdtemp(prefix='hand-', dir=base)
    t0 = time.monotonic()
    t1, mem1, _ = run_watched([*prefix, 'soffice', f'-env:UserInstallation=file://{profile}',
                               '--headless', '--convert-to', 'pdf', '--outdir', work, deck])
    pdf = os.path.join(work, os.path.splitext(os.path.basename(deck))[0] + '.pdf')
    t2, mem2, _ = run_watched([*prefix, 'pdftoppm', '-jpeg', '-scale-to-x', '720', '-scale-to-y', '540',
                               pdf, os.path.join(work, 'slide')])
    total = time.monotonic() - t0
    shutil.rmtree(work)
    return total, t1, t2, {**mem1, **mem2}


def long_deck(slides):
    """The deck of `slides` slides made from 37625.ppt, made once into build/bench/ (again when
    make_deck.py is newer)."""
    folder = os.path.join(ROOT, 'build', 'bench')
    deck = os.path.join(folder, f'deck-{slides}.ppt')
    maker = os.path.join(os.path.dirname(__file__), 'make_deck.py')
    if not os.path.exists(deck) or os.path.getmtime(maker) > os.path.getmtime(deck):
        os.makedirs(folder, exist_ok=True)
        print(f'making {deck} with LibreOffice ...', flush=True)
        subprocess.run(['/usr/bin/python3', os.path.join(os.path.dirname(__file__), 'make_deck.py'),
                        os.path.join(FIXTURES, '37625.ppt'), deck + '.part', str(slides)], check=True)
        os.rename(deck + '.part', deck)
    return deck


class Bench:
    def __init__(self, converter, base, runs, options=()):
        self.converter = converter
        self.base = base
        self.runs = runs
        self.options = list(options)
        self.profile = os.path.join(base, 'hand-profile')
        self.fast = fast_profile(base)
        self.memory = {}  # deck -> {name: kB}

    def keep_memory(self, deck, mem):
        peaks = self.memory.setdefault(deck, {})
        for k, v in mem.items():
            peaks[k] = max(peaks.get(k, 0), v)

    def ours_single(self, deck, prefix=()):
        home, env = fresh_home(self.base)
        out = tempfile.mkdtemp(prefix='out-', dir=self.base)
        took, mem, stamped = run_watched([*prefix, self.converter, *self.options, deck, out], env=env)
        shutil.rmtree(home)
        shutil.rmtree(out)
        self.keep_memory(deck, mem)
        return took, phases(stamped, took)

    def ours_batch(self, decks, key, options=()):
        """One batch: (whole seconds, [(seconds, phases) per deck]); its peaks go under `key`."""
        home, env = fresh_home(self.base)
        root = tempfile.mkdtemp(prefix='root-', dir=self.base)
        took, mem, stamped = run_watched([self.converter, *self.options, *options, '--into', root, *decks],
                                         env=env)
        per = []
        for number in range(1, len(decks) + 1):
            lines = of_deck(stamped, number, len(decks))
            done = next(t for t, l in lines if 'Convert complete!' in l)
            per.append((done - lines[0][0], phases(lines, done)))
        shutil.rmtree(home)
        shutil.rmtree(root)
        self.keep_memory(key, mem)
        return took, per

    def hands(self, deck, hand, fast, prefix=()):
        hand.append(by_hand(deck, self.base, self.profile, prefix))
        fast.append(by_hand(deck, self.base, self.fast, prefix))

    def cold(self, deck, prefix=()):
        ours, hand, fast, runs = [], [], [], []
        for _ in range(self.runs):
            took, ph = self.ours_single(deck, prefix)
            ours.append(took)
            runs.append(ph)
            self.hands(deck, hand, fast, prefix)
        return ours, hand, fast, runs

    def warm(self, deck):
        # Two copies under two names, so that they go to two folders.
        copies = []
        for name in ('first', 'second'):
            copy = os.path.join(self.base, f'{name}-{os.path.basename(deck)}')
            shutil.copyfile(deck, copy)
            copies.append(copy)
        ours, hand, fast, runs = [], [], [], []
        for _ in range(self.runs):
            # One deck at a time: the second finds every office running and free.
            _, per = self.ours_batch(copies, deck, ['--jobs', '1'])
            ours.append(per[1][0])
            runs.append(per[1][1])
            self.hands(deck, hand, fast)
        return ours, hand, fast, runs

    def batch(self, decks):
        ours, hand, fast = [], [], []
        for _ in range(self.runs):
            ours.append(self.ours_batch(decks, f'batch of {len(decks)}')[0])
            hand.append(sum(by_hand(d, self.base, self.profile)[0] for d in decks))
            fast.append(sum(by_hand(d, self.base, self.fast)[0] for d in decks))
        return ours, hand, fast


def report_phases(runs):
    med = statistics.median
    for name, _ in PHASES:
        values = [r[name] for r in runs if r[name] == r[name]]
        if values:
            print(f'      {name:24s} {med(values):7.3f}')
    # The ranges of the run whose time was the median one.
    ranged = [r for r in runs if r['ranges']]
    if ranged:
        at_once = [r['offices at once'] for r in ranged]
        print(f'      offices writing at once  {", ".join(str(n) for n in at_once)} (each run)')
        shown = sorted(ranged, key=lambda r: sum(v for k, v in r.items() if k in dict(PHASES)))[len(ranged) // 2]
        print('      ranges of one run (slides, seconds since the export began):')
        for first, last, began, ended in sorted(shown['ranges'], key=lambda r: r[2]):
            print(f'        {first:4d}-{last:<4d} {began:5.2f} to {ended:5.2f}')


def report(title, target, ours, hand, fast, runs=None):
    med = statistics.median
    seconds = lambda runs_: [t if isinstance(t, float) else t[0] for t in runs_]
    o = med(ours)
    h = med(seconds(hand))
    f = med(seconds(fast))
    verdict = 'met' if o / h <= target else 'MISSED'
    print(f'  {title}: ours {o:6.2f} s, hand {h:6.2f} s, hand-fast {f:6.2f} s; '
          f'ratio {o / h:.2f} (target <= {target:.2f}: {verdict}), against hand-fast {o / f:.2f}')
    print(f'      ours: {", ".join(f"{x:.2f}" for x in ours)}')
    for label, values in (('hand', hand), ('hand-fast', fast)):
        if values and not isinstance(values[0], float):
            shown = ", ".join(f"{t:.2f} (soffice {a:.2f}, pdftoppm {b:.2f})" for t, a, b, _ in values)
        else:
            shown = ", ".join(f"{x:.2f}" for x in values)
        print(f'      {label}: {shown}')
    if runs:
        print('      phases of ours (median seconds):')
        report_phases(runs)
    return o / h <= target


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--bin', default=os.path.join(ROOT, 'build', 'bin'))
    ap.add_argument('--runs', type=int, default=3)
    ap.add_argument('--only', default='cold,cold-2,warm,batch')
    ap.add_argument('--offices', type=int, help='run the converter with --offices K')
    a = ap.parse_args()
    only = set(a.only.split(','))
    converter = os.path.join(a.bin, 'tevrano-convert')
    for tool in ('soffice', 'pdftoppm', 'php', 'taskset'):
        if shutil.which(tool) is None:
            sys.exit(f'{tool} is not on PATH')
    if not os.access(converter, os.X_OK):
        sys.exit(f'no converter at {converter} (build first)')

    decks = [long_deck(105), os.path.join(FIXTURES, '37625.ppt')]
    base = tempfile.mkdtemp(prefix='tevrano-bench-convert-')
    met = True
    try:
        bench = Bench(converter, base, a.runs, ['--offices', str(a.offices)] if a.offices else [])
        by_hand(decks[1], base, bench.profile)  # makes the profile of "hand", headless
        by_hand(decks[1], base, bench.fast)
        print(f'runs: {a.runs}   cores: {len(os.sched_getaffinity(0))}   load: {os.getloadavg()[0]:.1f}'
              f'   offices: {a.offices or "default"}')
        for deck in decks:
            print(f'\n{os.path.basename(deck)}')
            judged = os.path.basename(deck) == LONG_DECK
            if 'cold' in only:
                met &= report('cold, all cores', TARGETS['cold'], *bench.cold(deck)) or not judged
            if 'cold-2' in only:
                met &= report('cold, two cores', TARGETS['cold-2'], *bench.cold(deck, TWO_CORES)) or not judged
            if 'warm' in only:
                met &= report('offices running', TARGETS['warm'], *bench.warm(deck)) or not judged
        if 'batch' in only:
            ten = [os.path.join(FIXTURES, d) for d in (
                'SampleShow.ppt', 'basic_test_ppt_file.ppt', 'WithMaster.ppt', '42474-1.ppt', '60003.ppt',
                '37625.ppt')] + [decks[0]]
            for name in ('copy-a', 'copy-b', 'copy-c'):
                copy = os.path.join(base, f'{name}.ppt')
                shutil.copyfile(os.path.join(FIXTURES, '37625.ppt' if name != 'copy-b' else '60003.ppt'), copy)
                ten.append(copy)
            print(f'\nbatch of {len(ten)} decks ({", ".join(os.path.basename(d) for d in ten)})')
            met &= report('batch', TARGETS['batch'], *bench.batch(ten))
        print(f'\npeak memory (VmHWM, MiB) of every process of ours, and of all together, by deck '
              f'(targets: {MEMORY_TARGET_MIB} a process, {TOTAL_MEMORY_TARGET_MIB} together):')
        for deck, peaks in bench.memory.items():
            each = {k: v for k, v in peaks.items() if k != TOTAL}
            worst = max(each.values()) / 1024
            together = peaks.get(TOTAL, 0) / 1024
            ok = worst <= MEMORY_TARGET_MIB and together <= TOTAL_MEMORY_TARGET_MIB
            met &= ok
            shown = ', '.join(f'{k} {v / 1024:.0f}' for k, v in sorted(each.items(), key=lambda kv: -kv[1]))
            print(f'  {os.path.basename(deck)}: {shown}; all together {together:.0f}'
                  f'{"" if ok else "  (MISSED)"}')
        print(f'\nall targets {"met" if met else "NOT met"}')
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == '__main__':
    main()
