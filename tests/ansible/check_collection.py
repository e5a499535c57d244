#!/usr/bin/env python3
"""Sanity of the rovd.devices collection, offline.

    check_collection.py SOURCE_DIR

The collection is copied to a temporary ansible_collections/rovd/devices.
`ansible-test sanity` runs every test that needs nothing from the network;
the ones that first install their tools into a virtual environment with pip
(ansible-doc, import, pep8, pylint, runtime-metadata, validate-modules,
yamllint) are skipped there and stand-ins run here instead:
  ansible-doc --json of every module (DOCUMENTATION, EXAMPLES, RETURN parse),
  a byte-compile of every Python file,
  each module imported as Ansible runs it, its argument_spec against its
  documented options (names, types, required, defaults, choices, elements,
  no_log of the password) and its EXAMPLES calling it by its full name,
  galaxy.yml and meta/runtime.yml as YAML with the keys Ansible needs,
  the example playbook's syntax and its inventory (vault opened with the
  example's password): every device host has its address, its fields and
  the vault's password.
Exit status 77 (skipped) when ansible-test or ansible-doc is not installed.
"""

import importlib
import json
import os
import py_compile
import shutil
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from ansible_support import check, failures, reexec_with_ansible_python  # noqa: E402

if __name__ == '__main__':
    reexec_with_ansible_python()

import yaml  # noqa: E402

SKIP = 77
NEEDS_PIP = ['ansible-doc', 'import', 'pep8', 'pylint', 'runtime-metadata', 'validate-modules', 'yamllint']
class Spec(Exception):
    """Carries the arguments a module gave AnsibleModule."""

    def __init__(self, kwargs):
        super().__init__('argument_spec')
        self.kwargs = kwargs


def argument_spec_of(name):
    import ansible.module_utils.basic as basic

    def capture(*args, **kwargs):
        raise Spec(kwargs)

    real = basic.AnsibleModule
    mod = importlib.import_module('ansible_collections.rovd.devices.plugins.modules.' + name)
    saved = mod.AnsibleModule
    mod.AnsibleModule = capture
    try:
        mod.main()
    except Spec as s:
        return s.kwargs, mod
    finally:
        mod.AnsibleModule = saved
        basic.AnsibleModule = real
    return None, mod


def compare_options(name, spec, documented):
    argspec = spec.get('argument_spec', {})
    check(set(argspec) == set(documented),
          '%s: options %s in the code, %s documented' % (name, sorted(argspec), sorted(documented)))
    for opt, a in argspec.items():
        d = documented.get(opt)
        if d is None:
            continue
        for key, default in (('type', 'str'), ('required', False), ('default', None), ('choices', None),
                             ('elements', None)):
            check(a.get(key, default) == d.get(key, default),
                  '%s: option %s: %s is %r in the code, %r documented' %
                  (name, opt, key, a.get(key, default), d.get(key, default)))
        if 'password' in opt:
            check(a.get('no_log') is True, '%s: option %s is not no_log' % (name, opt))


EXAMPLE_VAULT_PASSWORD = 'example-vault-password'  # as ansible/examples/site.yml says


def check_examples(coll, tmp, env):
    examples = os.path.join(coll, 'examples')
    vault_file = os.path.join(tmp, 'vault-password')
    with open(vault_file, 'w') as f:
        f.write(EXAMPLE_VAULT_PASSWORD + '\n')
    inventory = os.path.join(examples, 'inventory')
    r = subprocess.run(['ansible-playbook', '--syntax-check', '-i', inventory, '--vault-password-file', vault_file,
                        os.path.join(examples, 'site.yml')], env=env, capture_output=True, text=True, timeout=120)
    check(r.returncode == 0, 'the example playbook: ' + r.stdout[-2000:] + r.stderr[-2000:])
    r = subprocess.run(['ansible-inventory', '-i', inventory, '--vault-password-file', vault_file, '--list'],
                       env=env, capture_output=True, text=True, timeout=120)
    if not check(r.returncode == 0, 'the example inventory: ' + r.stderr[-2000:]):
        return
    inv = json.loads(r.stdout)
    hostvars = inv.get('_meta', {}).get('hostvars', {})
    sites = [g for g in inv.get('all', {}).get('children', []) if g.startswith('site_')]
    check(len(sites) == 2, 'the example inventory has not two sites: %r' % sites)
    check(len(hostvars) >= 4, 'the example inventory has %d devices' % len(hostvars))
    for host, v in hostvars.items():
        check('rovd_address' in v and isinstance(v.get('rovd_fields'), dict),
              'example host %s has no rovd_address or rovd_fields' % host)
        check(v.get('vault_rovd_password') == 'change-me', 'example host %s: the vault did not open' % host)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if not shutil.which('ansible-test') or not shutil.which('ansible-doc'):
        print('ansible-test or ansible-doc is not installed (Debian: apt-get install ansible-core): skipped')
        return SKIP
    source = os.path.abspath(sys.argv[1])
    tmp = tempfile.mkdtemp(prefix='rovd-ansible-sanity-')
    root = os.path.join(tmp, 'ansible_collections')
    coll = os.path.join(root, 'rovd', 'devices')
    shutil.copytree(os.path.join(source, 'ansible'), coll)
    env = dict(os.environ, ANSIBLE_HOME=os.path.join(tmp, 'home'), ANSIBLE_COLLECTIONS_PATH=tmp)
    py = '%d.%d' % sys.version_info[:2]

    # ansible-test sanity, without the tests that install from the network.
    skips = []
    for t in NEEDS_PIP:
        skips += ['--skip-test', t]
    r = subprocess.run(['ansible-test', 'sanity', '--python', py, '--color', 'no'] + skips, cwd=coll, env=env,
                       capture_output=True, text=True, timeout=600)
    print(r.stdout[-4000:] + r.stderr[-4000:])
    check(r.returncode == 0, 'ansible-test sanity failed')

    modules = sorted(f[:-3] for f in os.listdir(os.path.join(coll, 'plugins', 'modules')) if f.endswith('.py'))
    check(modules == ['export', 'facts', 'firmware', 'reboot', 'settings', 'site'], 'the modules are %r' % modules)

    # Every Python file compiles.
    for dirpath, _, files in os.walk(coll):
        for f in files:
            if f.endswith('.py'):
                try:
                    py_compile.compile(os.path.join(dirpath, f), cfile=os.path.join(tmp, 'pyc'), doraise=True)
                except py_compile.PyCompileError as e:
                    check(False, 'compile: %s' % e)

    # galaxy.yml and the runtime metadata.
    with open(os.path.join(coll, 'galaxy.yml')) as f:
        galaxy = yaml.safe_load(f)
    for key in ('namespace', 'name', 'version', 'readme', 'authors'):
        check(key in galaxy, 'galaxy.yml has no %s' % key)
    check(galaxy.get('namespace') == 'rovd' and galaxy.get('name') == 'devices', 'galaxy.yml names another collection')
    check(os.path.isfile(os.path.join(coll, galaxy.get('readme', ''))), 'galaxy.yml names no readme that exists')
    check('license' in galaxy or os.path.isfile(os.path.join(coll, galaxy.get('license_file', ''))),
          'galaxy.yml has no license')
    with open(os.path.join(coll, 'meta', 'runtime.yml')) as f:
        check('requires_ansible' in (yaml.safe_load(f) or {}), 'meta/runtime.yml has no requires_ansible')

    # ansible-doc of every module, and its argument_spec against its documentation.
    sys.path.insert(0, tmp)
    for name in modules:
        full = 'rovd.devices.' + name
        r = subprocess.run(['ansible-doc', '--json', full], env=env, capture_output=True, text=True, timeout=120)
        if not check(r.returncode == 0 and r.stderr.strip() == '', 'ansible-doc %s: %s' % (full, r.stderr)):
            continue
        doc = json.loads(r.stdout)[full]
        check(doc.get('doc', {}).get('short_description'), '%s: no short_description' % full)
        check(doc.get('return'), '%s: no RETURN' % full)
        examples = yaml.safe_load(doc.get('examples') or '')
        check(isinstance(examples, list) and examples, '%s: no EXAMPLES' % full)
        for task in examples or []:
            check(any(k == full for k in task) or any(k.startswith('ansible.builtin.') for k in task),
                  '%s: an example task calls none of %s: %r' % (full, full, sorted(task)))
        spec, mod = argument_spec_of(name)
        if check(spec is not None, '%s: main() made no AnsibleModule' % full):
            compare_options(full, spec, doc['doc'].get('options', {}))
            check(spec.get('supports_check_mode') is True, '%s: no check mode' % full)

    check_examples(coll, tmp, env)

    if failures:
        print('%d check(s) failed; files kept in %s' % (len(failures), tmp))
        return 1
    shutil.rmtree(tmp, ignore_errors=True)
    print('ansible-test sanity (offline tests), ansible-doc and the option checks of %d modules passed' % len(modules))
    return 0


if __name__ == '__main__':
    sys.exit(main())
