#!/usr/bin/env python3
"""The rovd.devices collection's settings play to 50 simulated devices with
forks 8 against forks 1, beside rovd apply --jobs 8 against --jobs 1 on the
same devices in the same run (run by hand, from the project folder):

    nice -n 19 bench/ansible_fleet.py build/cli/rovd build/tests/sim/rovd_sim [ROUNDS]

Every run gives every device a name it does not hold yet, so each one reads,
compares, writes and verifies every device. The devices are 127.0.0.180 to
127.0.0.229 (loopback only); each takes STORE_MS to answer a settings write,
as a device storing its image does (as bench_rovd_apply's do). Prints the
mean wall time of each and the ratios.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(SOURCE, 'tests', 'ansible'))
sys.path.insert(0, HERE)
from ansible_support import reexec_with_ansible_python  # noqa: E402
from ansible_bench import PLAYBOOKS, controller, start_devices, stop_devices, wait_for_devices  # noqa: E402

if __name__ == '__main__':
    reexec_with_ansible_python()

DEVICES = 50
ADDRESSES = ['127.0.0.%d' % (180 + i) for i in range(DEVICES)]
STORE_MS = 20
LIMIT = 1800  # seconds for any one run


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    rovd, sim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    if not shutil.which('ansible-playbook'):
        print('ansible-playbook is not installed (apt-get install ansible-core)')
        return 2
    work = tempfile.mkdtemp(prefix='rovd-ansible-bench-')
    devices = start_devices(sim, ADDRESSES, STORE_MS)
    try:
        return bench(rovd, work, rounds)
    finally:
        stop_devices(devices)
        shutil.rmtree(work, ignore_errors=True)


def bench(rovd, work, rounds):
    env = dict(os.environ, LC_ALL='C.UTF-8')
    if not wait_for_devices(rovd, ADDRESSES, env, 20):
        print('the simulated devices did not answer')
        return 1
    template = os.path.join(work, 'template.dev')
    subprocess.run([rovd, 'read', ADDRESSES[0], '-o', template], check=True, capture_output=True, env=env)
    play_env = controller(work, env)
    playbook = os.path.join(PLAYBOOKS, 'settings.yml')
    counter = [0]

    def names():
        counter[0] += 1
        return ['bench-%d-%d' % (counter[0], i) for i in range(DEVICES)]

    def apply(jobs):
        targets = os.path.join(work, 'targets.csv')
        with open(targets, 'w') as f:
            f.write('address,basic.device_name\n')
            for a, n in zip(ADDRESSES, names()):
                f.write('%s,%s\n' % (a, n))
        return [rovd, 'apply', template, targets, '--jobs', str(jobs), '--yes'], env

    def play(forks):
        hosts = dict(('dev%d' % i, {'ansible_connection': 'local', 'rovd_address': a,
                                    'rovd_fields': {'basic.device_name': n}})
                     for i, (a, n) in enumerate(zip(ADDRESSES, names())))
        inventory = os.path.join(work, 'inventory.yml')
        with open(inventory, 'w') as f:
            json.dump({'all': {'children': {'devices': {'hosts': hosts, 'vars': {
                'rovd_path': rovd, 'rovd_template': template, 'rovd_common_fields': {}}}}}}, f)
        return ['ansible-playbook', '-i', inventory, '--forks', str(forks), playbook], play_env

    def timed(make):
        total = 0.0
        for _ in range(rounds):
            cmd, e = make()
            t0 = time.monotonic()
            r = subprocess.run(cmd, capture_output=True, text=True, env=e, timeout=LIMIT)
            total += time.monotonic() - t0
            if r.returncode != 0:
                raise SystemExit('%s failed:\n%s%s' % (' '.join(cmd[:2]), r.stdout[-3000:], r.stderr[-2000:]))
        return total / rounds

    t = {}
    for what, make in (('apply --jobs 1', lambda: apply(1)), ('apply --jobs 8', lambda: apply(8)),
                       ('ansible forks 1', lambda: play(1)), ('ansible forks 8', lambda: play(8))):
        t[what] = timed(make)
        print('%-16s %8.2f s  (mean of %d)' % (what, t[what], rounds), flush=True)
    print('%d devices on %d cores: rovd apply --jobs 8 is %.2f times --jobs 1; '
          'ansible-playbook forks 8 is %.2f times forks 1 (%.1f s against %.1f s for apply --jobs 8)' %
          (DEVICES, os.cpu_count(), t['apply --jobs 1'] / t['apply --jobs 8'],
           t['ansible forks 1'] / t['ansible forks 8'], t['ansible forks 8'], t['apply --jobs 8']))
    return 0


if __name__ == '__main__':
    sys.exit(main())
