#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: facts
short_description: What a device is, as facts
description:
  - Reads the device's settings and firmware version with
    C(rovd inventory --json) into C(ansible_facts.rovd).
version_added: "1.0.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
  - rovd.devices.rovd.device
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
  facts:
    support: full
'''

EXAMPLES = r'''
- name: What the device is
  rovd.devices.facts:
    address: 192.168.1.40
    password: "{{ rovd_password }}"

- name: Show its firmware
  ansible.builtin.debug:
    msg: "{{ ansible_facts.rovd.firmware }}"
'''

RETURN = r'''
ansible_facts:
  description: The device's facts.
  returned: success
  type: dict
  contains:
    rovd:
      description: The device's row of C(rovd inventory).
      type: dict
      contains:
        address:
          description: The address it was read at.
          type: str
        mac:
          description: Its MAC from the neighbour table, or null when there is none.
          type: str
        name:
          description: The device name in its settings.
          type: str
        firmware:
          description: The firmware version it reports.
          type: str
        device_type:
          description: The device type as the PROFINET-IO page names it.
          type: str
        crc:
          description: The CRC-16/MODBUS of its settings image, 4 hex digits.
          type: str
      sample:
        address: 192.168.1.40
        mac: null
        name: line-4
        firmware: RK7300 V1.0.0
        device_type: RK7304    16DI/14DQ/4AI
        crc: 10FE
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import (
    EXIT_OK, ROVD_COMMON_ARGS, Rovd)


def main():
    module = AnsibleModule(argument_spec=dict(ROVD_COMMON_ARGS), supports_check_mode=True)
    address = module.params['address']
    with Rovd(module, module.params['password']) as rovd:
        rc, row, err = rovd.device_row(['inventory', address], 'rovd inventory')
        if rc != EXIT_OK or not row.get('ok'):
            rovd.fail('reading %s' % address, rc, row.get('status') or err)
        facts = dict(address=row.get('address'), mac=row.get('mac'), name=row.get('name'),
                     firmware=row.get('version'), device_type=row.get('device_type'), crc=row.get('crc'))
        module.exit_json(changed=False, ansible_facts=dict(rovd=facts))


if __name__ == '__main__':
    main()
