# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.
"""Running the rovd program for the modules of this collection.

Every command runs with --json and --lang en; the password goes to rovd in
a file of mode 0600 inside a private folder (removed when the module ends),
never on its command line.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import json
import os
import shutil
import tempfile

# The options every module of the collection takes.
ROVD_COMMON_ARGS = dict(
    address=dict(type='str', required=True),
    password=dict(type='str', no_log=True),
    rovd_path=dict(type='path'),
)

# rovd's exit statuses.
EXIT_OK = 0
EXIT_FAILED = 1
EXIT_USAGE = 2


class Rovd(object):
    """One module run's use of rovd: its path, a private folder and the password file."""

    def __init__(self, module, password=None):
        self.module = module
        path = module.params.get('rovd_path')
        if path:
            if not os.path.isfile(path) or not os.access(path, os.X_OK):
                module.fail_json(msg='rovd_path %s is no program that can be run' % path)
            self.path = path
        else:
            self.path = module.get_bin_path('rovd', required=True)
        self.folder = tempfile.mkdtemp(prefix='rovd-ansible-')
        os.chmod(self.folder, 0o700)
        self.password_file = None
        if password is not None:
            self.password_file = os.path.join(self.folder, 'password')
            fd = os.open(self.password_file, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
            with os.fdopen(fd, 'w') as f:
                f.write(password + '\n')

    def close(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def file(self, name):
        """A path in the private folder."""
        return os.path.join(self.folder, name)

    def run(self, args, device=True, cwd=None, environ=None):
        """rovd ARGS --json: (exit status, parsed JSON or None, standard error).

        `device`: the command talks to a device and takes the password file.
        """
        cmd = [self.path] + list(args) + ['--json', '--lang', 'en']
        if device and self.password_file:
            cmd += ['--password-file', self.password_file]
        env = {'LC_ALL': 'C.UTF-8'}
        if environ:
            env.update(environ)
        rc, out, err = self.module.run_command(cmd, cwd=cwd, environ_update=env)
        data = None
        if out.strip():
            try:
                data = json.loads(out)
            except ValueError:
                data = None
        return rc, data, err.strip()

    def fail(self, what, rc, err, **extra):
        """Fails the task with rovd's own reason."""
        reason = err or 'rovd exit status %d' % rc
        self.module.fail_json(msg='%s: %s' % (what, reason), rc=rc, stderr=err, **extra)

    def device_row(self, args, what, cwd=None):
        """The one device row of a multi-device command (version, reboot, patch, inventory)."""
        rc, data, err = self.run(args, cwd=cwd)
        rows = data.get('devices') if isinstance(data, dict) else None
        if not isinstance(rows, list) or len(rows) != 1:
            self.fail(what, rc, err)
        return rc, rows[0], err

    def version(self, address):
        """The device's firmware version, or None with rovd's reason."""
        rc, row, err = self.device_row(['version', address], 'rovd version')
        if rc == EXIT_OK and row.get('ok'):
            return row.get('version'), None
        return None, row.get('status') or err
