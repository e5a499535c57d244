"""What the Ansible benchmarks share: simulated devices on loopback
addresses, the wait until they answer, and a controller folder with the
collection installed from this source tree (nothing outside `work`)."""

import os
import shutil
import signal
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PLAYBOOKS = os.path.join(SOURCE, 'tests', 'ansible', 'playbooks')


def start_devices(sim, addresses, store_ms):
    """rovd_sim serving `addresses`, each taking store_ms to store a written image."""
    return subprocess.Popen([sim] + ['%s,store-ms=%d' % (a, store_ms) for a in addresses],
                            stdout=subprocess.DEVNULL, stderr=subprocess.STDOUT)


def stop_devices(devices):
    devices.send_signal(signal.SIGTERM)
    try:
        devices.wait(30)
    except subprocess.TimeoutExpired:
        devices.kill()
        devices.wait(30)


def wait_for_devices(rovd, addresses, env, seconds=30):
    """True once every address answers rovd version, within `seconds`."""
    deadline = time.monotonic() + seconds
    while subprocess.run([rovd, 'version'] + addresses, capture_output=True, env=env,
                         timeout=seconds).returncode != 0:
        if time.monotonic() > deadline:
            return False
        time.sleep(0.2)
    return True


def controller(work, env):
    """The collection copied under `work` and the environment a play runs in."""
    coll = os.path.join(work, 'collections', 'ansible_collections', 'rovd')
    os.makedirs(coll)
    shutil.copytree(os.path.join(SOURCE, 'ansible'), os.path.join(coll, 'devices'))
    with open(os.path.join(work, 'ansible.cfg'), 'w') as f:
        f.write('[defaults]\ncollections_path = %s\ninterpreter_python = %s\nretry_files_enabled = false\n' %
                (os.path.join(work, 'collections'), sys.executable))
    return dict(env, ANSIBLE_CONFIG=os.path.join(work, 'ansible.cfg'), ANSIBLE_HOME=os.path.join(work, 'home'))
