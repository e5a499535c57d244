#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: firmware
short_description: A firmware patch, unless the device runs the version already
description:
  - Reads the device's firmware version (C(rovd version)); when it is the
    version wanted nothing is done. Otherwise runs the patch list against the
    device (C(rovd patch), which reads the version again once the device has
    restarted) and fails unless the device then reports the version wanted.
version_added: "1.0.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
  - rovd.devices.rovd.device
options:
  folder:
    description: The patch folder on the host that runs the module (the files and the list).
    type: path
    required: true
  list:
    description: The list file's name in C(folder) (one command a line, each ended by CR LF).
    type: str
    required: true
  version:
    description: The version text the device reports once patched, as C(rovd version) prints it.
    type: str
    required: true
notes:
  - Check mode reads the version and reports whether the patch would run.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Firmware 1.1.0 on every device of the line
  rovd.devices.firmware:
    address: "{{ rovd_address }}"
    folder: /srv/rovd/patch-1.1.0
    list: list.txt
    version: RK7300 V1.1.0
    password: "{{ rovd_password }}"
'''

RETURN = r'''
version_before:
  description: The version the device reported first.
  returned: always
  type: str
  sample: RK7300 V1.0.0
version_after:
  description: The version it reports after the patch (the same as before when nothing ran).
  returned: success
  type: str
  sample: RK7300 V1.1.0
statuses:
  description: The status texts of the patch run, in order.
  returned: when the patch ran
  type: list
  elements: str
'''

import os

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import (
    EXIT_OK, ROVD_COMMON_ARGS, Rovd)


def main():
    argument_spec = dict(ROVD_COMMON_ARGS)
    argument_spec.update(
        folder=dict(type='path', required=True),
        list=dict(type='str', required=True),
        version=dict(type='str', required=True),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    p = module.params
    address, folder, wanted = p['address'], p['folder'], p['version']
    if not os.path.isfile(os.path.join(folder, p['list'])):
        module.fail_json(msg='%s: no list file %s in it' % (folder, p['list']))
    with Rovd(module, p['password']) as rovd:
        before, why = rovd.version(address)
        if before is None:
            module.fail_json(msg='reading the version of %s: %s' % (address, why))
        diff = dict(before='firmware: %s\n' % before, after='firmware: %s\n' % wanted)
        if before == wanted:
            module.exit_json(changed=False, version_before=before, version_after=before,
                             msg='%s runs %s already' % (address, wanted))
        if module.check_mode:
            module.exit_json(changed=True, version_before=before, diff=diff,
                             msg='would run rovd patch %s %s %s' % (folder, p['list'], address))
        # Run from the folder: the list's name means the same file whether
        # rovd takes it in the folder or from where it runs.
        rc, row, err = rovd.device_row(['patch', folder, p['list'], address], 'rovd patch', cwd=folder)
        after = row.get('version_after')
        statuses = row.get('statuses') or []
        if rc != EXIT_OK or row.get('result') != 'ok':
            module.fail_json(msg='patching %s: %s' % (address, row.get('status') or err),
                             version_before=before, version_after=after, statuses=statuses)
        if after != wanted:
            module.fail_json(msg='%s reports %s after the patch, not %s' % (address, after, wanted),
                             version_before=before, version_after=after, statuses=statuses)
        module.exit_json(changed=True, version_before=before, version_after=after, statuses=statuses, diff=diff)


if __name__ == '__main__':
    main()
