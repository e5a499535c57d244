#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: reboot
short_description: Restarts a device and waits until it answers again
description:
  - Sends the device the restart command (C(rovd reboot --yes)); once the
    device confirmed it, waits C(post_reboot_delay) seconds for it to go down,
    then asks its firmware version (C(rovd version)) once a second until it
    answers, for at most C(reboot_timeout) seconds.
version_added: "1.0.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
  - rovd.devices.rovd.device
options:
  wait:
    description: Whether to wait until the device answers again.
    type: bool
    default: true
  post_reboot_delay:
    description: Seconds to wait after the confirmed restart before asking the device.
    type: float
    default: 2
  reboot_timeout:
    description: Seconds, from the restart, within which the device must answer again.
    type: float
    default: 120
notes:
  - In check mode nothing is sent; the task reports that it would restart the device.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Restart and wait for the device
  rovd.devices.reboot:
    address: 192.168.1.40
    reboot_timeout: 300
    password: "{{ rovd_password }}"
'''

RETURN = r'''
version:
  description: The firmware version the device reported once it answered again.
  returned: when C(wait) is true and the device answered
  type: str
  sample: RK7300 V1.0.0
elapsed:
  description: Seconds from the restart until the device answered again.
  returned: when C(wait) is true and the device answered
  type: float
'''

import time

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import (
    EXIT_OK, ROVD_COMMON_ARGS, Rovd)


def main():
    argument_spec = dict(ROVD_COMMON_ARGS)
    argument_spec.update(
        wait=dict(type='bool', default=True),
        post_reboot_delay=dict(type='float', default=2),
        reboot_timeout=dict(type='float', default=120),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    p = module.params
    address = p['address']
    if module.check_mode:
        module.exit_json(changed=True, msg='would restart %s' % address)
    with Rovd(module, p['password']) as rovd:
        start = time.monotonic()
        rc, row, err = rovd.device_row(['reboot', address, '--yes'], 'rovd reboot')
        if rc != EXIT_OK or not row.get('ok'):
            module.fail_json(msg='restarting %s: %s' % (address, row.get('status') or err))
        if not p['wait']:
            module.exit_json(changed=True, status=row.get('status'))
        deadline = start + p['reboot_timeout']
        time.sleep(max(0.0, min(p['post_reboot_delay'], deadline - time.monotonic())))
        why = None
        while True:
            version, why = rovd.version(address)
            if version is not None:
                module.exit_json(changed=True, status=row.get('status'), version=version,
                                 elapsed=round(time.monotonic() - start, 1))
            if time.monotonic() + 1 > deadline:
                break
            time.sleep(1)
        module.fail_json(msg='%s did not answer within %g s of its restart: %s' % (address, p['reboot_timeout'], why))


if __name__ == '__main__':
    main()
