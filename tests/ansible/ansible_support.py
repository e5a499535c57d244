"""What the scripts of these tests share: the Python that Ansible itself runs
on, and the list of failed checks."""

import os
import shutil
import sys


def reexec_with_ansible_python():
    """Runs this script again under the interpreter of ansible-playbook's
    first line when `ansible` cannot be imported here (a Python of its own
    on the PATH); returns when it can, or when there is no other to try."""
    try:
        import ansible  # noqa: F401
        return
    except ImportError:
        pass
    program = shutil.which('ansible-playbook')
    if not program:
        return
    with open(program, 'rb') as f:
        first = f.readline().decode(errors='replace')
    words = first[2:].split() if first.startswith('#!') else []
    if words and os.path.basename(words[0]) == 'env':
        words = words[1:]
    if not words:
        return
    python = shutil.which(words[0])
    if python and os.path.realpath(python) != os.path.realpath(sys.executable):
        os.execv(python, [python] + sys.argv)


failures = []


def check(cond, what):
    """Notes a failed check (printed at once); returns cond."""
    if not cond:
        failures.append(what)
        print('FAILED: ' + what, flush=True)
    return cond
