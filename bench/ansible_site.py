#!/usr/bin/env python3
"""The rovd.devices.site play of 4 sites x 25 simulated devices (forks 4)
against the same four `rovd site commission` runs alone (four at once, as
the play's forks run them), beside the per-device rovd.devices.settings play
on the same 100 devices (forks 4). Run by hand, from the project folder:

    nice -n 19 bench/ansible_site.py build/cli/rovd build/tests/sim/rovd_sim [ROUNDS]

Every run gives every device a name it does not hold yet, so each one reads,
compares, writes and verifies every device. The devices are 127.0.9.1 to
127.0.9.100 (loopback only); each takes STORE_MS to answer a settings write,
as bench/ansible_fleet.py's do. Each site commissions its devices with
--jobs 4 (the site play's). Prints the mean wall time of each and the
processor time it took (its processes and all theirs), the ratio of the
site play to the runs alone (the target: within 2), the same with Ansible's
own cost taken off (an idle play of one ping per site host), what
ansible-playbook's start alone (--version) takes against the runs, the
ratio of processor times (what the wall ratio tends to on a machine with no
processor to spare) and the load average before and after.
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

SITES = 4
PER_SITE = 25
ADDRESSES = ['127.0.9.%d' % (1 + i) for i in range(SITES * PER_SITE)]
STORE_MS = 20
JOBS = 4      # rovd --jobs within a site, as tests/ansible/playbooks/site.yml asks
FORKS = 4
LIMIT = 1800  # seconds for any one run


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    rovd, sim = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else 1
    if rounds < 1 or rounds > 20:
        print('ROUNDS: 1 to 20')
        return 2
    if not shutil.which('ansible-playbook'):
        print('ansible-playbook is not installed (apt-get install ansible-core)')
        return 2
    work = tempfile.mkdtemp(prefix='rovd-ansible-site-bench-')
    devices = start_devices(sim, ADDRESSES, STORE_MS)
    try:
        return bench(rovd, work, rounds)
    finally:
        stop_devices(devices)
        shutil.rmtree(work, ignore_errors=True)


def load():
    return '%.1f' % os.getloadavg()[0]


def bench(rovd, work, rounds):
    env = dict(os.environ, LC_ALL='C.UTF-8')
    if not wait_for_devices(rovd, ADDRESSES, env):
        print('the simulated devices did not answer')
        return 1
    template = os.path.join(work, 'template.dev')
    subprocess.run([rovd, 'read', ADDRESSES[0], '-o', template], check=True, capture_output=True, env=env,
                   timeout=LIMIT)
    play_env = controller(work, env)
    counter = [0]

    def names():
        counter[0] += 1
        return ['bench-%d-%d' % (counter[0], i) for i in range(len(ADDRESSES))]

    def plans():
        """The four plan folders, every role with a name its device lacks."""
        folders = []
        shown = names()
        for s in range(SITES):
            folder = os.path.join(work, 'site-%d' % s)
            os.makedirs(folder, exist_ok=True)
            shutil.copyfile(template, os.path.join(folder, 'template.dev'))
            rows = ['address,role,basic.device_name']
            for i in range(s * PER_SITE, (s + 1) * PER_SITE):
                rows.append('%s,role-%d,%s' % (ADDRESSES[i], i, shown[i]))
            with open(os.path.join(folder, 'plan.csv'), 'w') as f:
                f.write('\n'.join(rows) + '\n')
            folders.append(folder)
        return folders

    def commissions():
        return [([rovd, 'site', 'commission', p, '--yes', '--jobs', str(JOBS)], env) for p in plans()]

    def site_play():
        hosts = dict(('site%d' % s, {'ansible_connection': 'local', 'rovd_plan': p}) for s, p in enumerate(plans()))
        inventory = os.path.join(work, 'sites.yml')
        with open(inventory, 'w') as f:
            json.dump({'all': {'children': {'sites': {'hosts': hosts, 'vars': {'rovd_path': rovd}}}}}, f)
        return [(['ansible-playbook', '-i', inventory, '--forks', str(FORKS), os.path.join(PLAYBOOKS, 'site.yml')],
                 play_env)]

    def idle_play():
        """Ansible's own cost of the site play: the same four hosts, one task that does nothing."""
        hosts = dict(('site%d' % s, {'ansible_connection': 'local'}) for s in range(SITES))
        inventory = os.path.join(work, 'idle.yml')
        with open(inventory, 'w') as f:
            json.dump({'all': {'children': {'sites': {'hosts': hosts}}}}, f)
        playbook = os.path.join(work, 'idle-play.yml')
        with open(playbook, 'w') as f:
            f.write('- hosts: sites\n  gather_facts: false\n  tasks:\n    - ansible.builtin.ping:\n')
        return [(['ansible-playbook', '-i', inventory, '--forks', str(FORKS), playbook], play_env)]

    def settings_play():
        hosts = dict(('dev%d' % i, {'ansible_connection': 'local', 'rovd_address': a,
                                    'rovd_fields': {'basic.device_name': n}})
                     for i, (a, n) in enumerate(zip(ADDRESSES, names())))
        inventory = os.path.join(work, 'devices.yml')
        with open(inventory, 'w') as f:
            json.dump({'all': {'children': {'devices': {'hosts': hosts, 'vars': {
                'rovd_path': rovd, 'rovd_template': template, 'rovd_common_fields': {}}}}}}, f)
        return [(['ansible-playbook', '-i', inventory, '--forks', str(FORKS), os.path.join(PLAYBOOKS, 'settings.yml')],
                 play_env)]

    def start():
        """ansible-playbook's start alone: its imports, configuration and plugin routing, no play."""
        return [(['ansible-playbook', '--version'], play_env)]

    def timed(make):
        """The mean wall time of the commands `make` gives, run at once, and
        the mean processor time (user and system) they and theirs took."""
        total = cpu = 0.0
        for _ in range(rounds):
            cmds = make()
            t0, c0 = time.monotonic(), os.times()
            procs = [subprocess.Popen(c, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=e)
                     for c, e in cmds]
            for (c, _), p in zip(cmds, procs):
                try:
                    out, err = p.communicate(timeout=max(1.0, LIMIT - (time.monotonic() - t0)))
                except subprocess.TimeoutExpired:
                    for q in procs:
                        q.kill()
                        q.wait(30)
                    raise SystemExit('%s took longer than %d s' % (' '.join(c[:3]), LIMIT))
                if p.returncode != 0:
                    raise SystemExit('%s failed:\n%s%s' % (' '.join(c[:3]), out[-3000:], err[-2000:]))
            total += time.monotonic() - t0
            c1 = os.times()  # every process above has been waited for: its children's times are in
            cpu += (c1.children_user + c1.children_system) - (c0.children_user + c0.children_system)
        return total / rounds, cpu / rounds

    t, cpu = {}, {}
    print('load average %s at the start, %d cores' % (load(), os.cpu_count()), flush=True)
    for what, make in (('4 x rovd site commission', commissions), ('site play, forks 4', site_play),
                       ('idle play, forks 4', idle_play), ('ansible-playbook --version', start),
                       ('settings play, forks 4', settings_play)):
        t[what], cpu[what] = timed(make)
        print('%-26s %8.2f s  %7.2f s processor  (mean of %d; load average %s after)' %
              (what, t[what], cpu[what], rounds, load()), flush=True)
    alone, site, per_device = t['4 x rovd site commission'], t['site play, forks 4'], t['settings play, forks 4']
    idle, begin = t['idle play, forks 4'], t['ansible-playbook --version']
    print('%d sites x %d devices: the site play takes %.2f times the four commission runs alone (target: at most 2), '
          '%.2f times without the %.2f s an idle play of the four hosts takes; '
          'the per-device settings play takes %.2f times the site play' %
          (SITES, PER_SITE, site / alone, max(site - idle, 0.0) / alone, idle, per_device / site))
    print("ansible-playbook's start alone takes %.2f times the runs alone; the site play's processor time is "
          '%.2f times theirs (%.2f s against %.2f s), the ratio its wall time tends to with no processor to spare' %
          (begin / alone, cpu['site play, forks 4'] / max(cpu['4 x rovd site commission'], 1e-3),
           cpu['site play, forks 4'], cpu['4 x rovd site commission']))
    return 0 if site <= 2 * alone else 1


if __name__ == '__main__':
    sys.exit(main())
