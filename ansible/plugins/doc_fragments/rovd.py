# -*- coding: utf-8 -*-
# Copyright: 2026 the rovd developers. All rights reserved.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    # Every module: the program it runs.
    DOCUMENTATION = r'''
options:
  rovd_path:
    description: The rovd program; by default C(rovd) found on the PATH.
    type: path
'''

    # The modules that talk to a device.
    DEVICE = r'''
options:
  address:
    description: The device's IPv4 address (its command port).
    type: str
    required: true
  password:
    description:
      - The device's password, when it asks for one. Handed to rovd in a file
        of mode 0600 in a private folder that is removed when the module ends,
        never on a command line.
    type: str
'''
