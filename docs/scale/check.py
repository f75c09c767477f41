#!/usr/bin/python3
"""Checks the files of docs/scale.md without a container engine or a cluster.

    docs/scale/check.py                       the Job's YAML (parsed), the Slurm script and the
                                              Containerfile (their form); what the Job's pods
                                              and the array's tasks do with each exit status
                                              of the converter (a stand-in converter run by
                                              the pod's own shell and by the task's script);
                                              the image the Job runs against the one the docs
                                              build and push
    docs/scale/check.py --chroot PACKAGES     also carries out the Containerfile's steps in a
                                              fresh Debian 12 made by debootstrap (root, and
                                              Debian's mirror, minutes), with the .deb of
                                              PACKAGES as the build context, then runs every
                                              share of the Job as its pods would, one after
                                              the other, on copies of the fixtures

The second form checks what an image built from the Containerfile does: the package installs
on a bare Debian 12, the image's user converts with the Job's own arguments, and the shares
of one list, with --resume and --report, convert every deck exactly once, and a share
holding a deck that cannot be converted is done, with that deck in its failed list.

The converter's exit statuses: 0 every presentation converted or skipped, 1 the run failed,
2 a wrong command line, 3 every presentation tried and some failed; a crash ends it by a
signal (134, 139 as a shell says it), and so does the kernel when memory runs out (137).
"""
import glob
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import yaml

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
JOB = os.path.join(HERE, 'convert-job.yaml')
ARRAY = os.path.join(HERE, 'convert-array.sbatch')
CONTAINERFILE = os.path.join(ROOT, 'packaging', 'Containerfile')
SCALE_DOC = os.path.join(ROOT, 'docs', 'scale.md')
PROJECT = os.path.join(ROOT, 'CMakeLists.txt')

# What a scheduler is to make of each way the converter ends: 'done' (the share is finished,
# not to be tried again, not the whole job failed), 'retried', or 'job fails'. A crash or a kill
# is a signal, which a shell reports as 128 + its number.
OUTCOMES = {
    'converted': (0, 'done'),
    'some failed': (3, 'done'),
    'run failed': (1, 'retried'),
    'wrong command line': (2, 'job fails'),
    'crash (SIGSEGV)': (-signal.SIGSEGV, 'retried'),
    'abort (SIGABRT)': (-signal.SIGABRT, 'retried'),
    'killed (SIGKILL)': (-signal.SIGKILL, 'retried'),
}


def stand_in(folder, name, body):
    """A program `name` in `folder` that runs the shell text `body`."""
    path = os.path.join(folder, name)
    with open(path, 'w') as f:
        f.write('#!/bin/sh\n' + body + '\n')
    os.chmod(path, 0o755)
    return path


# The stand-in converter or Apptainer: notes its arguments, then ends as the next line of
# $STATUSES says (a number: that exit status; a negative one: killed by that signal) or, for
# "wait", waits for SIGTERM, notes it and ends as the converter does on it.
STAND_IN = r'''
printf '%s\n' "$*" >> "$CALLS"
next=$(head -n 1 "$STATUSES"); sed -i 1d "$STATUSES"
case $next in
  wait) trap 'echo TERM >> "$CALLS"; exit 143' TERM; touch "$CALLS.started"
        while :; do sleep 0.05; done ;;
  -*) kill -s "${next#-}" $$; sleep 5 ;;
  *) exit "$next" ;;
esac
'''


def ran(command, statuses, env, work):
    """Runs `command` with the stand-in's statuses; its exit status and the stand-in's calls."""
    calls = os.path.join(work, 'calls')
    if os.path.exists(calls):
        os.remove(calls)
    with open(os.path.join(work, 'statuses'), 'w') as f:
        f.write(''.join(f'{s}\n' for s in statuses))
    environment = {**os.environ, **env, 'PATH': work + ':' + os.environ['PATH'],
                   'CALLS': calls, 'STATUSES': os.path.join(work, 'statuses')}
    r = subprocess.run(command, env=environment, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       text=True, timeout=60)
    with open(calls) as f:
        return r.returncode, f.read().splitlines()


def shell_status(code):
    """An exit status as a shell, or a container's runtime, reports it."""
    return 128 - code if code < 0 else code


def pod_action(policy, container, status):
    """What the Job's podFailurePolicy does with a pod whose container ended with `status`."""
    if status == 0:
        return 'succeeded'
    for rule in policy['rules']:
        codes = rule.get('onExitCodes')
        if not codes or codes.get('containerName', container) != container:
            continue
        inside = status in codes['values']
        if inside == (codes['operator'] == 'In'):
            return rule['action']
    return 'Count'


def check_pod_ends(job, container, args):
    """The pod's shell around the converter, and the Job's policy, for every way it ends."""
    spec = job['spec']
    policy = spec.get('podFailurePolicy')
    if not policy:
        fail('the Job has no podFailurePolicy')
    if spec.get('backoffLimitPerIndex', 0) < 1:
        fail('a share of the Job is never tried again (backoffLimitPerIndex)')
    disrupted = [r for r in policy['rules']
                 if any(c.get('type') == 'DisruptionTarget' for c in r.get('onPodConditions', []))]
    if [r['action'] for r in disrupted] != ['Ignore']:
        fail('a pod evicted or preempted is not started again without counting')
    command = container.get('command')
    if not command or command[:2] != ['/bin/sh', '-c']:
        fail('the pod does not run the converter under its shell')
    expected = {'done': 'succeeded', 'retried': 'Count', 'job fails': 'FailJob'}
    with tempfile.TemporaryDirectory() as work:
        stand_in(work, 'tevrano-convert', STAND_IN)
        pod = command + [a.replace('$(SHARD)', '5') for a in args]
        for what, (code, outcome) in OUTCOMES.items():
            status, calls = ran(pod, [code], {'SHARD': '5'}, work)
            if calls != [' '.join(pod[4:])]:
                fail(f'the pod runs the converter as {calls}, not with the Job\'s arguments')
            action = pod_action(policy, container['name'], status)
            if action != expected[outcome]:
                fail(f'{what}: the pod ends with {status}, which the Job takes as {action}, '
                     f'not {expected[outcome]}')
            if outcome == 'retried' and status != shell_status(code):
                fail(f'{what}: the pod hides the converter\'s status {code} behind {status}')
        # The pod's end (SIGTERM to its first process) reaches the converter.
        with open(os.path.join(work, 'statuses'), 'w') as f:
            f.write('wait\n')
        calls = os.path.join(work, 'calls')
        environment = {**os.environ, 'PATH': work + ':' + os.environ['PATH'], 'CALLS': calls,
                       'STATUSES': os.path.join(work, 'statuses'), 'SHARD': '5'}
        shell = subprocess.Popen(pod, env=environment, stderr=subprocess.DEVNULL)
        for _ in range(200):
            if os.path.exists(calls + '.started'):
                break
            time.sleep(0.025)
        shell.send_signal(signal.SIGTERM)
        status = shell.wait(timeout=30)
        with open(calls) as f:
            if 'TERM' not in f.read().split():
                fail('the pod\'s end does not reach the converter')
        if status != 143:
            fail(f'a pod ended by SIGTERM says {status}, not the converter\'s 143')
    print('Job: a share done (every deck tried, some failed or none) completes; a crash, a '
          'kill or a failed run is tried again; a wrong command line fails the Job')


def check_image(job_image):
    """The image the Job runs is the one docs/scale.md builds and pushes, at this version."""
    with open(SCALE_DOC) as f:
        doc = f.read()
    with open(PROJECT) as f:
        version = re.search(r'project\(Tevrano VERSION (\S+)', f.read())[1]
    built = re.findall(r'^\s*podman build -f packaging/Containerfile -t (\S+) build/packages$', doc, re.M)
    pushed = re.findall(r'^\s*podman push (\S+)$', doc, re.M)
    if built != [job_image] or pushed != [job_image]:
        fail(f'the Job runs {job_image}; docs/scale.md builds {built} and pushes {pushed}')
    if not job_image.endswith(':' + version):
        fail(f'the image {job_image} is not tagged with the version {version}')
    print(f'Image: {job_image}, built and pushed as docs/scale.md says')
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
    for option in ('--into', '--list', '--resume', '--report', '--failed-list'):
        if option not in args:
            fail(f'the Job does not give {option}')
    mounts = {m['mountPath']: m for m in container['volumeMounts']}
    if not mounts['/in'].get('readOnly'):
        fail('the Job may write into the presentations')
    limits = container['resources']['limits']
    print(f'Job: an Indexed Job of {shares} shares, {limits["cpu"]} cores and {limits["memory"]} a pod')
    check_pod_ends(job, container, args)
    check_image(container['image'])
    return shares, container['command'] + args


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
    # The task's script with a stand-in Apptainer: a share done is a task that completes, a
    # crash or a kill is tried once more, a wrong command line is not.
    expected = {'done': 0, 'job fails': 2}
    with tempfile.TemporaryDirectory() as work:
        stand_in(work, 'apptainer', STAND_IN)
        env = {'SLURM_ARRAY_TASK_ID': '3', 'SLURM_ARRAY_TASK_COUNT': str(shares), 'HOME': work}
        for what, (code, outcome) in OUTCOMES.items():
            tries = [code, code] if outcome == 'retried' else [code]
            status, calls = ran(['bash', ARRAY], tries, env, work)
            want = expected.get(outcome, shell_status(code))
            if status != want or len(calls) != len(tries):
                fail(f'{what}: the task ends with {status} after {len(calls)} tries, '
                     f'not {want} after {len(tries)}')
            if not all('--shard 3/8' in c and '--failed-list /out/failed-3.txt' in c for c in calls):
                fail(f'the task runs the converter as {calls}')
        status, calls = ran(['bash', ARRAY], [-signal.SIGSEGV, 3], env, work)
        if status != 0 or len(calls) != 2:
            fail('a task whose converter crashed once does not finish on its second try')
    print(f'Slurm: a job array of {shares} tasks; a share done completes, a crash is tried again')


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
        # A deck of a real archive that cannot be converted: its share is done all the same.
        bad = '/in/locked.ppt'
        shutil.copy(os.path.join(FIXTURES, 'Password_Protected-np-hello.ppt'), work + bad)
        with open(f'{work}/in/archive.txt', 'w') as f:
            f.write('# the archive\n' + '\n'.join(decks + [bad]) + '\n')
        os.makedirs(f'{work}/out', exist_ok=True)
        uid = int(in_chroot(work, ['id', '-u', user]).stdout)
        os.chown(f'{work}/out', uid, uid)
        converted = {}
        for share in list(range(shares)) + [3]:
            # The pod's own command (its shell around the converter) with its arguments.
            command = [a.replace('$(SHARD)', str(share)) for a in args]
            r = in_chroot(work, ['/bin/sh', '-c', f'cd {home} && exec "$@"', 'sh', *command],
                          user=user, env={**env, 'HOME': home, 'SHARD': str(share)}, check=False)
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
        failed = []
        for listed in glob.glob(f'{work}/out/failed-*.txt'):
            with open(listed) as f:
                failed += f.read().split()
        if failed != [bad]:
            fail(f'the failed lists name {failed}, not {bad}')
        reports = {}
        for report in glob.glob(f'{work}/out/report-*.jsonl'):
            with open(report) as f:
                for line in f:
                    entry = json.loads(line)
                    reports.setdefault(entry['status'], []).append(entry['deck'])
        if set(reports.get('failed', [])) != {bad}:
            fail(f'the reports do not say that {bad}, and it alone, failed: {reports}')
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
