#!/usr/bin/env python3
"""The rovd.devices collection run by ansible-playbook against simulated devices.

    run_playbooks.py SOURCE_DIR ROVD ROVD_SIM

Eight simulated devices on 127.0.K.160-167 (K the first block no other run
holds, 0 when free; the last one asks for a
password), an inventory of eight hosts with ansible_connection local and
forks 8. Runs, in order, and checks after each:
  check mode with diff: every host would change, the diff holds exactly the
  fields that differ, and the devices' record shows no write;
  the first run: changed on every host, one write each, and every device
  holds the expected image (rovd show of the device against the image);
  the second run: changed=0 and no write;
  a wrong password for one host: only that host fails;
  the firmware module on four devices, one of them patched already: that one
  is not patched again (no restart recorded), the others report the version;
  facts, a restart with the wait, an export that changes only once, and a
  value rovd refuses (failed with its reason, nothing written);
  the site module on two sites of four devices each: check mode writes
  nothing, the first run is changed on both with one write per device and
  a record whose counts say so, the second changed=0 with no write, and a
  plan with a role no device answers fails that site's task naming the
  role after every other role was commissioned.
While the plays run, /proc/*/cmdline of every process is sampled: no
password may appear there, nor in any play's output.
Exit status 77 (skipped) when ansible-playbook is not installed.
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansible_support import check, failures, reexec_with_ansible_python  # noqa: E402

if __name__ == '__main__':
    reexec_with_ansible_python()

SKIP = 77
HOSTS = 8
COMMAND_PORT = 65333


def block(k):
    return ['127.0.%d.%d' % (k, 160 + i) for i in range(HOSTS)], '127.0.%d.170' % k


def free_block(tried):
    """The devices' addresses and the site's missing one: a block of
    127.0.K.160-167 and .170 (K from the process number, not in `tried`)
    where nothing listens on the command port, so two runs at once (two
    build trees tested side by side) keep apart."""
    for k in [(os.getpid() + 7 * n) % 200 + 20 for n in range(40)]:
        if k in tried:
            continue
        tried.add(k)
        addresses, missing = block(k)
        taken = False
        for a in addresses + [missing]:
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
                try:
                    s.bind((a, COMMAND_PORT))
                except OSError:
                    taken = True
                    break
        if not taken:
            return addresses, missing
    return block(0)


ADDRESS_ATTEMPTS = 5


ADDRESSES, SITE_MISSING_ADDRESS = block(0)
PASSWORD = 'Sim-Pw-7f3a91'      # the last device's
WRONG_PASSWORD = 'Wrong-Pw-c24e06'
PLAY_LIMIT = 180                # seconds, for any one play
FIRMWARE_HOSTS = 4              # dev1..dev4

class ArgvWatch(threading.Thread):
    """Samples the command line of every process until stopped."""

    def __init__(self, secrets):
        super().__init__(daemon=True)
        self.secrets = [s.encode() for s in secrets]
        self.device_pid = None  # the simulated devices: the password is theirs
        self.device_program = None  # its path: another run's simulated devices are skipped too
        self.stop = threading.Event()
        self.samples = 0
        self.rovd_seen = 0
        self.found = []

    def run(self):
        while not self.stop.is_set():
            for pid in os.listdir('/proc'):
                if not pid.isdigit() or pid == self.device_pid:
                    continue
                try:
                    with open('/proc/%s/cmdline' % pid, 'rb') as f:
                        cmd = f.read()
                except OSError:
                    continue
                if self.device_program and cmd.split(b'\0', 1)[0] == self.device_program:
                    continue
                if b'--password-file' in cmd:
                    self.rovd_seen += 1
                for s in self.secrets:
                    if s in cmd:
                        self.found.append(cmd.replace(b'\0', b' ').decode(errors='replace'))
            self.samples += 1
            time.sleep(0.01)


class Env:
    def __init__(self, source, rovd, sim):
        self.source, self.rovd, self.sim = source, rovd, sim
        self.dir = tempfile.mkdtemp(prefix='rovd-ansible-test-')
        self.record = os.path.join(self.dir, 'record.txt')
        self.outputs = []
        self.sim_proc = None

    def rovd_run(self, *args, password=None):
        env = dict(os.environ, LC_ALL='C.UTF-8')
        env.pop('ROVD_PASSWORD', None)
        if password:
            env['ROVD_PASSWORD'] = password
        return subprocess.run([self.rovd] + list(args), capture_output=True, text=True, env=env, timeout=60)

    def start_sims(self):
        devices = ADDRESSES[:-1] + [ADDRESSES[-1] + ',password=' + PASSWORD]
        devices[:FIRMWARE_HOSTS] = [d + ',new-version=RK7300 V1.1.0' for d in devices[:FIRMWARE_HOSTS]]
        log = open(os.path.join(self.dir, 'sim.log'), 'w')
        self.sim_proc = subprocess.Popen([self.sim, '--record', self.record] + devices, stdout=log,
                                         stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.sim_proc.poll() is not None:
                return False
            r = self.rovd_run('version', *ADDRESSES[:-1], '--json')
            if r.returncode == 0:
                # These devices answered: this run's own, unless its
                # program ended at its start (the addresses were taken).
                time.sleep(0.3)
                return self.sim_proc.poll() is None
            time.sleep(0.1)
        return False

    def stop_sims(self):
        if self.sim_proc and self.sim_proc.poll() is None:
            self.sim_proc.send_signal(signal.SIGTERM)
            try:
                self.sim_proc.wait(10)
            except subprocess.TimeoutExpired:
                self.sim_proc.kill()
                self.sim_proc.wait()

    def events(self):
        """The record's lines so far: the simulator appends them within 200 ms
        of the event, which came before the play ended; 1 s leaves room for
        a loaded machine."""
        time.sleep(1.0)
        with open(self.record) as f:
            return [line.split() for line in f if line.strip()]

    def setup(self):
        coll = os.path.join(self.dir, 'collections', 'ansible_collections', 'rovd')
        os.makedirs(coll)
        shutil.copytree(os.path.join(self.source, 'ansible'), os.path.join(coll, 'devices'))
        with open(os.path.join(self.dir, 'ansible.cfg'), 'w') as f:
            f.write('[defaults]\nforks = 8\ncollections_path = %s\ninterpreter_python = %s\n'
                    'retry_files_enabled = false\nlocal_tmp = %s\n' %
                    (os.path.join(self.dir, 'collections'), sys.executable, os.path.join(self.dir, 'tmp')))
        # The template: the factory image with a static address mode.
        factory = os.path.join(self.dir, 'factory.dev')
        self.template = os.path.join(self.dir, 'template.dev')
        r = self.rovd_run('read', ADDRESSES[0], '-o', factory)
        if not check(r.returncode == 0, 'rovd read of the factory image: ' + r.stderr):
            return False
        r = self.rovd_run('set', factory, 'wan.ip_mode=StaticIP', '-o', self.template)
        if not check(r.returncode == 0, 'rovd set of the template: ' + r.stderr):
            return False
        shown = json.loads(self.rovd_run('show', factory, '--json').stdout)
        self.factory = dict((f['name'], f['value']) for f in shown['fields'])
        # A patch for the firmware group.
        self.patch = os.path.join(self.dir, 'patch')
        os.makedirs(os.path.join(self.patch, 'app'))
        with open(os.path.join(self.patch, 'app', 'prog'), 'wb') as f:
            f.write(os.urandom(20000))
        with open(os.path.join(self.patch, 'list.txt'), 'wb') as f:
            f.write(b'cp -f /mnt/udisk/app/prog /usr/bin/\r\nchmod 755 /usr/bin/prog\r\nreboot\r\n')
        self.inventory = self.write_inventory('inventory.yml', PASSWORD)
        self.wrong_inventory = self.write_inventory('wrong.yml', WRONG_PASSWORD)
        return True

    def host_fields(self, i):
        return {'basic.device_name': 'line-%d' % (i + 1), 'wan.ip_address': '192.168.1.%d' % (41 + i)}

    def write_inventory(self, name, password):
        # The common fields hold one value the factory image has already:
        # it must not show as a change.
        hosts = {}
        for i, a in enumerate(ADDRESSES):
            h = {'ansible_connection': 'local', 'rovd_address': a, 'rovd_fields': self.host_fields(i)}
            if i == HOSTS - 1:
                h['rovd_password'] = password
                h['rovd_remote_src'] = True
            hosts['dev%d' % (i + 1)] = h
        inv = {'all': {'children': {
            'devices': {'hosts': hosts, 'vars': {
                'rovd_path': self.rovd, 'rovd_template': self.template, 'rovd_patch_folder': self.patch,
                'rovd_export_dir': os.path.join(self.dir, 'export'),
                'rovd_common_fields': {'basic.profinet_port': self.factory['basic.profinet_port']}}},
            'firmware': {'hosts': dict(('dev%d' % (i + 1), {}) for i in range(FIRMWARE_HOSTS))}}}}
        path = os.path.join(self.dir, name)
        with open(path, 'w') as f:
            json.dump(inv, f, indent=1)  # JSON is YAML
        return path

    def play(self, playbook, *args, inventory=None, json_out=False):
        env = dict(os.environ, ANSIBLE_CONFIG=os.path.join(self.dir, 'ansible.cfg'), ANSIBLE_NOCOLOR='1',
                   ANSIBLE_HOME=os.path.join(self.dir, 'home'), ANSIBLE_FORCE_COLOR='0')
        env.pop('ROVD_PASSWORD', None)
        if json_out:
            env['ANSIBLE_STDOUT_CALLBACK'] = 'json'
        cmd = ['ansible-playbook', '-i', inventory or self.inventory,
               os.path.join(self.source, 'tests', 'ansible', 'playbooks', playbook)] + list(args)
        t0 = time.monotonic()
        r = subprocess.run(cmd, capture_output=True, text=True, env=env, timeout=PLAY_LIMIT, cwd=self.dir)
        self.outputs.append(r.stdout + r.stderr)
        print('%s %s: exit %d in %.1f s' % (playbook, ' '.join(args), r.returncode, time.monotonic() - t0),
              flush=True)
        return r

    def recap(self, r):
        """host -> {ok, changed, failed, ...} from the PLAY RECAP."""
        out = {}
        for m in re.finditer(r'^(\S+)\s+:\s+(.*)$', r.stdout, re.M):
            out[m.group(1)] = dict((k, int(v)) for k, v in re.findall(r'(\w+)=(\d+)', m.group(2)))
        return out

    def holds_expected(self, i):
        """rovd show of device i against its expected image."""
        expected = os.path.join(self.dir, 'expected-%d.dev' % i)
        fields = dict(self.host_fields(i), **{'basic.profinet_port': self.factory['basic.profinet_port']})
        r = self.rovd_run('set', self.template, *['%s=%s' % kv for kv in fields.items()], '-o', expected)
        if r.returncode != 0:
            return False
        dev = self.rovd_run('show', ADDRESSES[i], '--json', password=PASSWORD if i == HOSTS - 1 else None)
        want = self.rovd_run('show', expected, '--json')
        if dev.returncode != 0 or want.returncode != 0:
            return False
        return json.loads(dev.stdout)['fields'] == json.loads(want.stdout)['fields']


def expected_changes(env, i):
    """The fields device i's first run changes: name -> (old, new)."""
    fields = dict(env.host_fields(i), **{'wan.ip_mode': 'StaticIP'})
    return dict((k, (env.factory[k], v)) for k, v in fields.items() if env.factory[k] != v)


def run(env):
    if not env.setup():
        return
    names = ['dev%d' % (i + 1) for i in range(HOSTS)]

    # Check mode with diff: what would change, and nothing written.
    r = env.play('settings.yml', '--check', '--diff', json_out=True)
    check(r.returncode == 0, 'check mode run failed:\n' + r.stdout[-3000:] + r.stderr[-2000:])
    try:
        result = json.loads(r.stdout)
        task = result['plays'][0]['tasks'][0]['hosts']
    except (ValueError, KeyError, IndexError):
        check(False, 'the json callback gave no task results:\n' + r.stdout[-2000:])
        task = {}
    for i, h in enumerate(names):
        res = task.get(h, {})
        want = expected_changes(env, i)
        check(res.get('changed') is True, '%s: check mode does not report a change' % h)
        diff = res.get('diff') or {}
        if isinstance(diff, list):
            diff = diff[0] if diff else {}
        check(diff.get('before') == dict((k, v[0]) for k, v in want.items()) and
              diff.get('after') == dict((k, v[1]) for k, v in want.items()),
              '%s: the diff is not exactly the changed fields: %r, wanted %r' % (h, diff, want))
    events = env.events()
    check(events == [], 'check mode wrote to a device: %r' % events)

    # The first run: every device changed and holding its image.
    r = env.play('settings.yml')
    recap = env.recap(r)
    check(r.returncode == 0, 'first run failed:\n' + r.stdout[-3000:])
    for h in names:
        check(recap.get(h, {}).get('changed') == 1 and recap[h].get('failed') == 0,
              'first run: %s not changed: %r' % (h, recap.get(h)))
    events = env.events()
    writes = sorted(a for a, what in events if what == 'write')
    check(writes == sorted(ADDRESSES), 'first run: not one write per device: %r' % writes)
    for i in range(HOSTS):
        check(env.holds_expected(i), '%s does not hold its expected image' % ADDRESSES[i])

    # The second run changes nothing.
    before = len(events)
    r = env.play('settings.yml')
    recap = env.recap(r)
    check(r.returncode == 0, 'second run failed:\n' + r.stdout[-3000:])
    check(all(recap.get(h, {}).get('changed') == 0 and recap[h].get('ok') == 1 for h in names),
          'second run is not changed=0 on every host: %r' % recap)
    events = env.events()
    check(len(events) == before, 'second run wrote: %r' % events[before:])

    # A wrong password fails its host only.
    r = env.play('settings.yml', inventory=env.wrong_inventory)
    recap = env.recap(r)
    check(r.returncode != 0, 'a wrong password did not fail the run')
    check(recap.get('dev8', {}).get('failed') == 1, 'dev8 with a wrong password did not fail: %r' % recap)
    check(all(recap.get(h, {}).get('failed') == 0 and recap[h].get('ok') == 1 for h in names[:-1]),
          'a wrong password for dev8 failed other hosts: %r' % recap)
    events = env.events()
    check(len(events) == before, 'the wrong password run wrote: %r' % events[before:])

    # Firmware: dev2 runs the version already, patched by rovd itself.
    p = env.rovd_run('patch', env.patch, 'list.txt', ADDRESSES[1], '--json')
    check(p.returncode == 0, 'rovd patch of dev2 failed: ' + p.stderr)
    before = len(env.events())
    r = env.play('firmware.yml')
    recap = env.recap(r)
    check(r.returncode == 0, 'firmware run failed:\n' + r.stdout[-3000:])
    for i in range(FIRMWARE_HOSTS):
        want = 0 if i == 1 else 1
        check(recap.get(names[i], {}).get('changed') == want,
              'firmware: %s changed=%r, wanted %d' % (names[i], recap.get(names[i]), want))
    events = env.events()
    restarts = sorted(a for a, what in events[before:] if what == 'restart')
    check(restarts == sorted(ADDRESSES[i] for i in range(FIRMWARE_HOSTS) if i != 1),
          'firmware: the restarts were %r (dev2 runs the version and must not be patched)' % restarts)
    r = env.play('firmware.yml')
    check(r.returncode == 0 and all(env.recap(r).get(names[i], {}).get('changed') == 0
                                    for i in range(FIRMWARE_HOSTS)),
          'firmware again is not changed=0: %r' % env.recap(r))
    before = len(events)
    events = env.events()
    check(len(events) == before, 'firmware again restarted or wrote: %r' % events[before:])

    # Facts, a restart with the wait, the export, a refused value.
    before = len(events)
    r = env.play('facts_reboot_export.yml')
    check(r.returncode == 0, 'facts/reboot/export run failed:\n' + r.stdout[-4000:])
    events = env.events()[before:]
    check([a for a, what in events if what == 'restart'] == [ADDRESSES[0]],
          'reboot: the record does not show one restart of dev1')
    check([a for a, what in events if what == 'write'] == [], 'the refused value was written: %r' % events)

    run_sites(env)




def write_site(env, name, indexes, missing=False):
    """A plan folder: the template and one role per device (names changed)."""
    folder = os.path.join(env.dir, 'sites', name)
    os.makedirs(folder, exist_ok=True)
    shutil.copyfile(env.template, os.path.join(folder, 'template.dev'))
    rows = ['address,role,basic.device_name']
    rows += ['%s,%s-%d,%s-unit-%d' % (ADDRESSES[i], name, i, name, i) for i in indexes]
    if missing:
        rows.append('%s,%s-missing,gone' % (SITE_MISSING_ADDRESS, name))
    with open(os.path.join(folder, 'plan.csv'), 'w') as f:
        f.write('\n'.join(rows) + '\n')
    return folder


def site_inventory(env, name, missing=False):
    hosts = {
        'site_a': {'ansible_connection': 'local', 'rovd_plan': write_site(env, 'a' if not missing else 'a-fail',
                                                                          range(0, 4), missing)},
        'site_b': {'ansible_connection': 'local', 'rovd_plan': write_site(env, 'b', range(4, HOSTS)),
                   'rovd_password': PASSWORD},
    }
    inv = {'all': {'children': {'sites': {'hosts': hosts, 'vars': {'rovd_path': env.rovd}}}}}
    path = os.path.join(env.dir, name)
    with open(path, 'w') as f:
        json.dump(inv, f, indent=1)
    return path


def task_results(r):
    try:
        return json.loads(r.stdout)['plays'][0]['tasks'][0]['hosts']
    except (ValueError, KeyError, IndexError):
        check(False, 'the json callback gave no task results:\n' + r.stdout[-2000:])
        return {}


def run_sites(env):
    inventory = site_inventory(env, 'sites.yml')
    before = len(env.events())
    r = env.play('site.yml', '--check', inventory=inventory, json_out=True)
    check(r.returncode == 0, 'site check mode failed:\n' + r.stdout[-3000:] + r.stderr[-2000:])
    res = task_results(r)
    check(all(res.get(h, {}).get('changed') is True for h in ('site_a', 'site_b')),
          'site check mode does not report the changes: %r' % res)
    events = env.events()
    check([e for e in events[before:] if e[1] == 'write'] == [], 'site check mode wrote: %r' % events[before:])

    before = len(events)
    r = env.play('site.yml', inventory=inventory, json_out=True)
    check(r.returncode == 0, 'site run failed:\n' + r.stdout[-3000:])
    res = task_results(r)
    for h in ('site_a', 'site_b'):
        got = res.get(h, {})
        check(got.get('changed') is True, 'site run: %s not changed: %r' % (h, got))
        check((got.get('counts') or {}).get('completed') == 4, 'site run: %s counts %r' % (h, got.get('counts')))
        check(os.path.isfile(got.get('record') or ''), 'site run: %s returned no record path' % h)
    events = env.events()
    writes = sorted(a for a, what in events[before:] if what == 'write')
    check(writes == sorted(ADDRESSES), 'site run: not one write per device: %r' % writes)

    before = len(events)
    r = env.play('site.yml', inventory=inventory)
    recap = env.recap(r)
    check(r.returncode == 0 and all(recap.get(h, {}).get('changed') == 0 for h in ('site_a', 'site_b')),
          'site again is not changed=0: %r' % recap)
    events = env.events()
    check(len(events) == before, 'site again wrote: %r' % events[before:])

    # A role no device answers fails its site's task, named, after the others ran.
    failing = site_inventory(env, 'sites-fail.yml', missing=True)
    before = len(events)
    r = env.play('site.yml', inventory=failing, json_out=True)
    res = task_results(r)
    a = res.get('site_a', {})
    check(r.returncode != 0 and a.get('failed') is True, 'a missing role did not fail site_a: %r' % a)
    check('a-fail-missing' in (a.get('msg') or ''), 'the failed task does not name the role: %r' % a.get('msg'))
    check(res.get('site_b', {}).get('failed') is not True, 'site_b failed with site_a: %r' % res.get('site_b'))
    outcomes = dict((x.get('role'), x.get('outcome')) for x in a.get('roles') or [])
    check(all(outcomes.get('a-fail-%d' % i) == 'completed' for i in range(4)),
          'the other roles of the failed site did not all run: %r' % outcomes)
    writes = sorted(x for x, what in env.events()[before:] if what == 'write')
    check(writes == sorted(ADDRESSES[:4]), 'the failing site did not write its four devices once: %r' % writes)


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 2
    if not shutil.which('ansible-playbook'):
        print('ansible-playbook is not installed (Debian: apt-get install ansible-core): skipped')
        return SKIP
    global ADDRESSES, SITE_MISSING_ADDRESS
    env = Env(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3]))
    watch = ArgvWatch([PASSWORD, WRONG_PASSWORD])
    tried = set()
    for attempt in range(ADDRESS_ATTEMPTS):
        # Another run may take the block between the look and the start:
        # then the next one.
        ADDRESSES, SITE_MISSING_ADDRESS = free_block(tried)  # nothing listens at the missing one
        if env.start_sims():
            break
        env.stop_sims()
    else:
        print('the simulated devices did not start (see %s/sim.log)' % env.dir)
        return 1
    watch.device_pid = str(env.sim_proc.pid)
    watch.device_program = env.sim.encode()
    watch.start()
    try:
        run(env)
    finally:
        watch.stop.set()
        watch.join()
        env.stop_sims()
    print('argv samples: %d, of them with a rovd --password-file: %d' % (watch.samples, watch.rovd_seen))
    check(watch.rovd_seen > 0, 'the sampling never saw rovd run with a password file')
    check(not watch.found, 'a password was on a command line: %r' % watch.found[:3])
    for out in env.outputs:
        check(PASSWORD not in out and WRONG_PASSWORD not in out, 'a password is in a play\'s output')
    if failures:
        print('%d check(s) failed; files kept in %s' % (len(failures), env.dir))
        return 1
    shutil.rmtree(env.dir, ignore_errors=True)
    print('all checks passed')
    return 0


if __name__ == '__main__':
    sys.exit(main())
