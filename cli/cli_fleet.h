// The fleet commands over device records: what `inventory`, `version` and
// `console` do once the devices are known, whether they were named by
// address, found by a search or connected in to `rovd listen`, which hands
// its kept connections on (`rovd listen --then inventory`).
#pragma once

#include <vector>

#include "cli/cli_commands.h"
#include "link/device_list.h"

// One row per device (cli_inventory.cpp); exit status as `rovd inventory`.
int inventory_of(const std::vector<device_record>& devices, const cli_args& a, cli_io& io);
// One line per device (cli_small_commands.cpp); exit status as `rovd version`.
int version_of(const std::vector<device_record>& devices, const cli_args& a, cli_io& io);
// The debug console of one device on the terminal (cli_console.cpp).
int console_of(const device_record& dev, const cli_args& a, cli_io& io);
