#!/usr/bin/python3
"""Checks the files of docs/scale.md without a container engine or a cluster.

    docs/scale/check.py                       the Job's YAML (parsed), the Slurm script and the
                                              Containerfile (their form)
    docs/scale/check.py --chroot PACKAGES     also carries out the Containerfile's steps in a
                                              fresh Debian 12 made by debootstrap (root, and
                                              Debian's mirror, minutes), with the .deb of
                                              PACKAGES as the build context, then runs every
                                              share of the Job as its pods would, one after
                                              the other, on copies of the fixtures

The second form checks what an image built from the Containerfile does: the package installs
on a bare Debian 12, the image's user converts with the Job's own arguments, and the shares
of one list, with --resume and --report, convert every deck exactly once.
"""
import glob
import json
import os
import re
import shlex
import shutil
import subprocess
import sys

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
JOB = os.path.join(HERE, 'convert-job.yaml')
ARRAY = os.path.join(HERE, 'convert-array.sbatch')
CONTAINERFILE = os.path.join(ROOT, 'packaging', 'Containerfile')
FIXTURES = os.path.join(ROOT, 'tests', 'cli', 'fixtures')


def fail(what):
    sys.exit(f'check: {what}')


def check_job():
    """The Job: an Indexed Job whose pods each convert their share. Returns (shares, args)."""
    with open(JOB) as f:
        job = yaml.safe_load(f)
    spec = job['spec']
    if (job['apiVersion'], job['kind']) != ('batch/v1', 'Job'):
        fail('the Job is no batch/v1 Job')
    if spec.get('completionMode') != 'Indexed':
        fail('the Job is not an Indexed Job')
    shares = spec['completions']
    pod = spec['template']['spec']
    if pod.get('restartPolicy') != 'Never':
        fail('a pod of the Job may be restarted in place (restartPolicy)')
    [container] = pod['containers']
    env = {e['name']: e for e in container.get('env', [])}
    index = env.get('SHARD', {}).get('valueFrom', {}).get('fieldRef', {}).get('fieldPath')
    if index != "metadata.annotations['batch.kubernetes.io/job-completion-index']":
        fail('SHARD is not the completion index')
    args = container['args']
    if not all(isinstance(a, str) for a in args):
        fail('an argument of the Job is no text')
    shard = args[args.index('--shard') + 1]
    if shard != f'$(SHARD)/{shares}':
        fail(f'--shard {shard} does not share the list in {shares}')
    for option in ('--into', '--list', '--resume', '--report'):
        if option not in args:
            fail(f'the Job does not give {option}')
    mounts = {m['mountPath']: m for m in container['volumeMounts']}
    if not mounts['/in'].get('readOnly'):
        fail('the Job may write into the presentations')
    limits = container['resources']['limits']
    print(f'Job: an Indexed Job of {shares} shares, {limits["cpu"]} cores and {limits["memory"]} a pod')
    return shares, args


def check_array(shares):
    """The Slurm script: valid shell, an array of as many tasks as the Job has shares."""
    subprocess.run(['bash', '-n', ARRAY], check=True)
    with open(ARRAY) as f:
        text = f.read()
    array = re.search(r'^#SBATCH --array=0-(\d+)$', text, re.M)
    if not array or int(array[1]) + 1 != shares:
        fail('the job array does not have a task for each share')
    if '--shard "$share/$shares"' not in text:
        fail('the array\'s tasks do not take their shares')
    print(f'Slurm: a job array of {shares} tasks')


def containerfile_steps():
    """The Containerfile's instructions as (word, text), continued lines joined."""
    steps = []
    with open(CONTAINERFILE) as f:
        pending = ''
        for line in f:
            line = line.rstrip('\n')
            if not pending and (not line.strip() or line.lstrip().startswith('#')):
                continue
            if line.endswith('\\'):
                pending += line[:-1] + ' '
                continue
            word, _, rest = (pending + line).strip().partition(' ')
            steps.append((word.upper(), rest.strip()))
            pending = ''
    known = {'FROM', 'COPY', 'RUN', 'USER', 'WORKDIR', 'ENV', 'ENTRYPOINT', 'CMD'}
    for word, rest in steps:
        if word not in known:
            fail(f'the Containerfile has an instruction this check does not know: {word}')
        if word in ('ENTRYPOINT', 'CMD'):
            json.loads(rest)  # the exec form, no shell in between
    if steps[0] != ('FROM', 'docker.io/library/debian:12-slim'):
        fail('the image is not built on Debian 12')
    if json.loads(dict(steps)['ENTRYPOINT']) != ['tevrano-convert']:
        fail('the image does not start the converter')
    print(f'Containerfile: {len(steps)} instructions')
    return steps


def in_chroot(root, command, user=None, env=None, check=True):
    prefix = ['chroot'] + ([f'--userspec={user}:{user}'] if user else []) + [root]
    environment = ['/usr/bin/env', '-i', 'PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin',
                   *[f'{k}={v}' for k, v in (env or {}).items()]]
    return subprocess.run(prefix + environment + command, check=check, text=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def check_in_chroot(packages, shares, args):
    """The Containerfile's steps in a fresh Debian 12, then the Job's shares one by one."""
    debs = glob.glob(os.path.join(packages, 'tevrano_*_amd64.deb'))
    if len(debs) != 1:
        fail(f'expected one tevrano_*_amd64.deb in {packages}, found {debs}')
    base = os.environ.get('TEVRANO_CHROOT', '/var/tmp/tevrano-bookworm')
    if not os.path.exists(os.path.join(base, 'bin', 'sh')):
        subprocess.run(['debootstrap', '--variant=minbase', 'bookworm', base,
                        'http://deb.debian.org/debian'], check=True)
    work = base + '.image'
    mounts = ['proc', 'dev/pts', 'dev']

    def clean():
        for m in mounts:
            subprocess.run(['umount', os.path.join(work, m)], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)

    clean()
    try:
        subprocess.run(['cp', '-a', base, work], check=True)
        subprocess.run(['mount', '-t', 'proc', 'proc', f'{work}/proc'], check=True)
        subprocess.run(['mount', '--bind', '/dev', f'{work}/dev'], check=True)
        subprocess.run(['mount', '--bind', '/dev/pts', f'{work}/dev/pts'], check=True)
        shutil.copy('/etc/resolv.conf', f'{work}/etc/resolv.conf')
        user, home, env = 'root', '/root', {}
        for word, rest in containerfile_steps():
            if word == 'COPY':
                *sources, target = shlex.split(rest)
                for pattern in sources:
                    for source in glob.glob(os.path.join(packages, pattern)):
                        shutil.copy(source, work + target)
            elif word == 'RUN':
                print(f'RUN {rest[:100]}...', flush=True)
                r = in_chroot(work, ['/bin/sh', '-c', rest], env={'HOME': '/root', **env}, check=False)
                if r.returncode != 0:
                    fail(f'RUN {rest} failed:\n{r.stdout[-2000:]}\n{r.stderr[-2000:]}')
            elif word == 'USER':
                user = rest
            elif word == 'WORKDIR':
                home = rest
            elif word == 'ENV':
                env.update(dict(part.split('=', 1) for part in shlex.split(rest)))
        # What the Job mounts: the presentations read-only at /in, a folder for all at /out.
        decks = []
        os.makedirs(f'{work}/in', exist_ok=True)
        for i, fixture in enumerate(['SampleShow.ppt', 'WithMaster.ppt', '42474-1.ppt',
                                     'basic_test_ppt_file.ppt', '60003.ppt', '37625.ppt'] * 2):
            name = f'talk-{i:02d}.ppt'
            shutil.copy(os.path.join(FIXTURES, fixture), f'{work}/in/{name}')
            decks.append(f'/in/{name}')
        with open(f'{work}/in/archive.txt', 'w') as f:
            f.write('# the archive\n' + '\n'.join(decks) + '\n')
        os.makedirs(f'{work}/out', exist_ok=True)
        uid = int(in_chroot(work, ['id', '-u', user]).stdout)
        os.chown(f'{work}/out', uid, uid)
        entrypoint = json.loads(dict(containerfile_steps())['ENTRYPOINT'])
        converted = {}
        for share in list(range(shares)) + [3]:
            command = entrypoint + [a.replace('$(SHARD)', str(share)) for a in args]
            r = in_chroot(work, ['/bin/sh', '-c', f'cd {home} && exec "$@"', 'sh', *command],
                          user=user, env={**env, 'HOME': home}, check=False)
            if r.returncode != 0:
                fail(f'share {share}: exit {r.returncode}\n{r.stdout}\n{r.stderr[-3000:]}')
            for line in r.stdout.splitlines():
                if line.startswith('converted: '):
                    deck = line.split()[1]
                    if deck in converted:
                        fail(f'{deck} converted by share {converted[deck]} and by share {share}')
                    converted[deck] = share
            print(f'share {share}: {r.stdout.splitlines()[-1]}')
        if sorted(converted) != sorted(decks):
            fail(f'not every deck was converted once: {sorted(set(decks) - set(converted))}')
        reports = {}
        for report in glob.glob(f'{work}/out/report-*.jsonl'):
            with open(report) as f:
                for line in f:
                    entry = json.loads(line)
                    reports.setdefault(entry['status'], []).append(entry['deck'])
        if sorted(reports.get('converted', [])) != sorted(decks):
            fail(f'the reports do not say every deck converted once: {reports}')
        print(f'{len(decks)} decks in {shares} shares, each converted once; '
              f'{len(reports.get("skipped", []))} skipped when a share ran again')
    finally:
        clean()


def main():
    shares, args = check_job()
    check_array(shares)
    containerfile_steps()
    if len(sys.argv) == 3 and sys.argv[1] == '--chroot':
        check_in_chroot(sys.argv[2], shares, args)
    elif len(sys.argv) != 1:
        sys.exit(__doc__)
    print('check: all good')


if __name__ == '__main__':
    main()
