# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.
"""The settings module with its template taken from the controller.

Unless remote_src is true, the template is found on the controller as the
copy module finds its source (the play's files/ folders, then the path as
given), sent to the host's temporary folder, and the module runs there on
that copy; the folder is removed afterwards.
"""

from __future__ import absolute_import, division, print_function

__metaclass__ = type

from ansible.errors import AnsibleError
from ansible.module_utils.parsing.convert_bool import boolean
from ansible.plugins.action import ActionBase


class ActionModule(ActionBase):

    TRANSFERS_FILES = True

    def run(self, tmp=None, task_vars=None):
        result = super(ActionModule, self).run(tmp, task_vars)
        args = self._task.args.copy()
        template = args.get('template')
        if not template or boolean(args.get('remote_src', False), strict=False):
            result.update(self._execute_module(module_name='rovd.devices.settings', module_args=args,
                                               task_vars=task_vars))
            return result
        try:
            local = self._find_needle('files', template)
        except AnsibleError as e:
            result.update(failed=True, msg='template %s: %s' % (template, e))
            return result
        self._make_tmp_path()
        try:
            remote = self._connection._shell.join_path(self._connection._shell.tmpdir, 'template.dev')
            self._transfer_file(local, remote)
            self._fixup_perms2((self._connection._shell.tmpdir, remote))
            args.update(template=remote, remote_src=True)
            result.update(self._execute_module(module_name='rovd.devices.settings', module_args=args,
                                               task_vars=task_vars))
        finally:
            self._remove_tmp_path(self._connection._shell.tmpdir)
        return result
