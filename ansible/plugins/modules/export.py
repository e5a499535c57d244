#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: export
short_description: GSDML and ESI descriptions of a .dev file
description:
  - Writes the PROFINET-IO page's GSDML file (with its C(.dev)) and the ESI
    file (with its EEPROM image) of a settings file with C(rovd export), which
    also checks them; the files are made in a private folder and copied into
    C(dest) only where their content differs from what is there.
  - The generation time in the files and their names is C(source_date_epoch),
    by default the source file's modification time, so the same settings give
    the same files.
version_added: "1.0.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
options:
  source:
    description: The C(.dev) file on the host that runs the module.
    type: path
    required: true
  dest:
    description: The folder the files go to (made when missing).
    type: path
    required: true
  formats:
    description: Which descriptions to write.
    type: list
    elements: str
    choices: [gsdml, esi]
    default: [gsdml, esi]
  name:
    description: The description name (default the device name, at most 31 characters).
    type: str
  source_date_epoch:
    description: The generation time, in seconds since 1970; by default the source's modification time.
    type: int
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: The line's descriptions for the PLC project
  rovd.devices.export:
    source: /srv/rovd/line-4.dev
    dest: /srv/rovd/descriptions
'''

RETURN = r'''
files:
  description: Every file the export made, in C(dest).
  returned: success
  type: list
  elements: str
  sample: ["/srv/rovd/descriptions/GSDML-V2.35-QUARVEL-line-4-20261217.xml"]
updated:
  description: The files whose content changed (in check mode, would change).
  returned: success
  type: list
  elements: str
'''

import filecmp
import os
import shutil

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import EXIT_OK, Rovd


def main():
    module = AnsibleModule(
        argument_spec=dict(
            source=dict(type='path', required=True),
            dest=dict(type='path', required=True),
            formats=dict(type='list', elements='str', choices=['gsdml', 'esi'], default=['gsdml', 'esi']),
            name=dict(type='str'),
            source_date_epoch=dict(type='int'),
            rovd_path=dict(type='path'),
        ),
        supports_check_mode=True)
    p = module.params
    source, dest = p['source'], p['dest']
    if not os.path.isfile(source):
        module.fail_json(msg='%s: no such file' % source)
    epoch = p['source_date_epoch']
    if epoch is None:
        epoch = int(os.stat(source).st_mtime)
    with Rovd(module) as rovd:
        made = rovd.file('out')
        os.mkdir(made)
        for kind in p['formats']:
            args = ['export', kind, source, '-o', made]
            if p['name']:
                args += ['--name', p['name']]
            rc, data, err = rovd.run(args, device=False, environ={'SOURCE_DATE_EPOCH': str(epoch)})
            if rc != EXIT_OK:
                problems = data.get('problems') if isinstance(data, dict) else None
                module.fail_json(msg='rovd export %s: %s' % (kind, err or 'exit status %d' % rc),
                                 problems=problems or [])
        files, updated = [], []
        for name in sorted(os.listdir(made)):
            target = os.path.join(dest, name)
            files.append(target)
            if os.path.isfile(target) and filecmp.cmp(os.path.join(made, name), target, shallow=False):
                continue
            updated.append(target)
            if not module.check_mode:
                if not os.path.isdir(dest):
                    os.makedirs(dest)
                staged = os.path.join(made, '.' + name + '.new')
                shutil.copyfile(os.path.join(made, name), staged)
                module.atomic_move(staged, target)
        module.exit_json(changed=bool(updated), files=files, updated=updated)


if __name__ == '__main__':
    main()
