#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: settings
short_description: A device's settings from a template and named fields
description:
  - Builds the settings image the device should hold from a C(.dev) template
    and/or named fields (C(rovd help fields)), compares it with the device
    (C(rovd diff --json)) and writes it (C(rovd write --yes), read back and
    verified) only when some field differs.
  - Runs on the host that reaches the device (the jump host, or the controller
    with C(delegate_to)), calling the C(rovd) program there.
version_added: "1.0.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
  - rovd.devices.rovd.device
options:
  template:
    description:
      - A C(.dev) file, the base of the image. It is found on the controller
        (as the copy module finds its source) and sent to the host, or with
        C(remote_src) taken on the host that runs the module.
      - Without it the base is the device's current settings, read first.
    type: path
  remote_src:
    description: Whether C(template) is on the host that runs the module instead of the controller.
    type: bool
    default: false
  fields:
    description:
      - Named fields and their values, applied on top of the base with
        C(rovd set); a value the settings page would refuse fails the task
        with rovd's reason and nothing is written.
    type: dict
notes:
  - Check mode reads and compares (C(rovd write --dry-run)); nothing is written.
  - Diff mode returns the differing fields, their values on the device before
    and in the image after.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
'''

EXAMPLES = r'''
- name: Line 4's settings from the site template
  rovd.devices.settings:
    address: 192.168.1.40
    template: /srv/rovd/line.dev
    fields:
      basic.device_name: line-4
      wan.ip_mode: StaticIP
      wan.ip_address: 192.168.1.40
    password: "{{ rovd_password }}"

- name: Only the name, on top of what the device holds
  rovd.devices.settings:
    address: 192.168.1.41
    fields:
      basic.device_name: line-5
'''

RETURN = r'''
changed:
  description: Whether the device was written (in check mode, would be).
  returned: always
  type: bool
differences:
  description: The fields that differ(ed) between the device and the image.
  returned: success
  type: list
  elements: dict
  contains:
    name:
      description: The field's name.
      type: str
    old:
      description: Its value on the device before.
      type: str
    new:
      description: Its value in the image.
      type: str
  sample: [{"name": "basic.device_name", "old": "rovd-sim", "new": "line-4"}]
written:
  description: Whether the image was written and verified by reading it back.
  returned: success
  type: bool
'''

import os
import shutil

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import (
    EXIT_FAILED, EXIT_OK, ROVD_COMMON_ARGS, Rovd)


def field_text(value):
    """A field's value as rovd set takes it."""
    if isinstance(value, bool):
        return 'true' if value else 'false'
    return str(value)


def target_image(module, rovd):
    """The image the device should hold, as a .dev file in the private folder."""
    address = module.params['address']
    template = module.params['template']
    base = rovd.file('base.dev')
    if template:
        if not os.path.isfile(template):
            module.fail_json(msg='template %s: no such file' % template)
        shutil.copyfile(template, base)
    else:
        rc, data, err = rovd.run(['read', address, '-o', base])
        if rc != EXIT_OK:
            rovd.fail('reading %s' % address, rc, err)
    fields = module.params['fields'] or {}
    if not fields:
        return base
    target = rovd.file('target.dev')
    assignments = ['%s=%s' % (name, field_text(value)) for name, value in fields.items()]
    rc, data, err = rovd.run(['set', base] + assignments + ['-o', target], device=False)
    if rc != EXIT_OK:
        rovd.fail('fields refused', rc, err)
    return target


def main():
    argument_spec = dict(ROVD_COMMON_ARGS)
    argument_spec.update(
        template=dict(type='path'),
        remote_src=dict(type='bool', default=False),
        fields=dict(type='dict'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           required_one_of=[('template', 'fields')])
    address = module.params['address']
    with Rovd(module, module.params['password']) as rovd:
        target = target_image(module, rovd)
        if module.check_mode:
            rc, data, err = rovd.run(['write', address, target, '--dry-run'])
        else:
            rc, data, err = rovd.run(['diff', address, target])
            if rc not in (EXIT_OK, EXIT_FAILED):
                data = None
        if not isinstance(data, dict):
            rovd.fail('comparing %s' % address, rc, err)
        differences = data.get('differences') or []
        written = False
        if differences and not module.check_mode:
            rc, data, err = rovd.run(['write', address, target, '--yes'])
            if rc != EXIT_OK or not isinstance(data, dict) or not data.get('holds_file'):
                rovd.fail('writing %s' % address, rc, err, differences=differences)
            differences = data.get('differences') or []
            written = bool(data.get('written'))
        result = dict(changed=written or (module.check_mode and bool(differences)),
                      differences=differences, written=written)
        if module._diff:
            result['diff'] = dict(
                before_header='%s (device)' % address,
                after_header='%s (image)' % address,
                before=dict((d['name'], d['old']) for d in differences),
                after=dict((d['name'], d['new']) for d in differences))
        module.exit_json(**result)


if __name__ == '__main__':
    main()
