// What `rovd inventory` needs besides cli_fleet.h: the MAC address of a
// device named by its address, from the kernel's neighbour table.
#pragma once

#include <string_view>

#include "cli/cli_commands.h"
#include "link/discovery.h"

// The MAC of `addr` in the text of /proc/net/arp: a line "IP address, HW
// type, Flags, HW address, Mask, Device" whose flags mark it complete
// (0x2). false when there is no such line.
bool arp_table_mac(std::string_view proc_net_arp, uint32_t addr, mac_address* out);

// The command: devices by address, from a search or from a targets file.
int run_inventory(const cli_args& a, cli_io& io);
