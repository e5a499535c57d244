#!/usr/bin/python
# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r'''
---
module: site
short_description: Commissions every role of one site's plan
description:
  - Runs C(rovd site commission PLAN --yes) on the host the task runs on
    (the site's jump host); every role of the plan is brought to it, up to
    C(jobs) devices at once. Ansible spreads the work over sites, rovd over
    the devices of one site.
  - The run leaves its record in the plan folder's C(records/); the task
    returns its path and the outcome counts, and is C(changed) when the
    record shows a change (a field written or a firmware brought).
  - A role that failed fails the task, after every role ran, with the
    failed roles named.
version_added: "1.1.0"
author:
  - rovd developers
extends_documentation_fragment:
  - rovd.devices.rovd
options:
  plan:
    description: The site's plan (its CSV file, or the folder holding plan.csv).
    type: path
    required: true
  jobs:
    description: Devices worked on at once (1 to 64).
    type: int
    default: 8
  password:
    description:
      - The devices' password, when they ask for one. Handed to rovd in a file
        of mode 0600 in a private folder that is removed when the module ends,
        never on a command line.
    type: str
notes:
  - In check mode the task runs C(rovd site survey) instead, which writes
    nothing to any device; it is C(changed) when a role is not as planned.
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
'''

EXAMPLES = r'''
- name: Commission the site
  rovd.devices.site:
    plan: /srv/site-north
    jobs: 16
    password: "{{ rovd_password }}"
'''

RETURN = r'''
record:
  description: The path of the run's record (its JSON); its PDF lies beside it.
  returned: when not in check mode
  type: str
counts:
  description: The record's outcome counts (roles, completed, failed, stopped, not reached ...).
  returned: when not in check mode
  type: dict
roles:
  description: Per role its name and outcome (in check mode its survey verdict).
  returned: always
  type: list
  elements: dict
'''

import json

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.rovd.devices.plugins.module_utils.rovd import EXIT_OK, Rovd

# The line rovd ends a run with on standard error: where its record is.
RECORD_SAYS = 'rovd: the record is '


def record_path(err):
    for line in err.splitlines():
        if line.startswith(RECORD_SAYS):
            return line[len(RECORD_SAYS):]
    return None


def survey(module, rovd):
    rc, data, err = rovd.run(['site', 'survey', module.params['plan']])
    if not isinstance(data, dict) or not isinstance(data.get('roles'), list):
        rovd.fail('rovd site survey', rc, err)
    roles = [dict(role=r.get('role'), verdict=r.get('verdict')) for r in data['roles']]
    changed = any(r['verdict'] != 'as planned' for r in roles)
    module.exit_json(changed=changed, roles=roles)


def main():
    module = AnsibleModule(
        argument_spec=dict(
            plan=dict(type='path', required=True),
            jobs=dict(type='int', default=8),
            password=dict(type='str', no_log=True),
            rovd_path=dict(type='path'),
        ),
        supports_check_mode=True)
    p = module.params
    with Rovd(module, p['password']) as rovd:
        if module.check_mode:
            survey(module, rovd)
        rc, data, err = rovd.run(['site', 'commission', p['plan'], '--yes', '--jobs', str(p['jobs'])])
        path = record_path(err)
        if not path:
            rovd.fail('rovd site commission left no record', rc, err)
        try:
            with open(path, 'rb') as f:
                record = json.loads(f.read().decode('utf-8'))
        except (OSError, ValueError) as e:
            module.fail_json(msg='the record %s cannot be read: %s' % (path, e))
        roles = [dict(role=r.get('role'), outcome=r.get('outcome')) for r in record.get('roles', [])]
        changed = any(r.get('fields_changed') or
                      (r.get('firmware') or {}).get('before') != (r.get('firmware') or {}).get('after')
                      for r in record.get('roles', []) if r.get('outcome') == 'completed')
        failed = [r['role'] for r in roles if r['outcome'] != 'completed']
        result = dict(changed=changed, record=path, counts=record.get('counts'), roles=roles)
        if failed or rc != EXIT_OK:
            module.fail_json(msg='roles not commissioned: %s' % ', '.join(failed or ['(none named)']),
                             rc=rc, stderr=err, **result)
        module.exit_json(**result)


if __name__ == '__main__':
    main()
