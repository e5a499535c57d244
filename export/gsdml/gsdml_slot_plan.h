// The slot plan of the device access point: every configured module with the
// one slot it occupies, numbered from 1 without gaps, in the fixed order of
// module kinds of the UseableModules element (which differs from the order
// of the ModuleList: weighing before pulse there, MODDIS after the network
// modules, STABLE_RNG before STABLE).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "export/gsdml/gsdml_expansion.h"
#include "export/gsdml/gsdml_writer.h"
#include "config/config_workspace.h"

// The Modbus RTU facts both lists depend on: whether a serial port works in
// "PN/POLLING" mode and the poll byte totals of the two directions.
struct gsdml_rtu_poll {
    bool polling = false;
    uint32_t in_bytes = 0;
    uint32_t out_bytes = 0;
};

// The PID loops the PID variants write: device type 70 or 71 with PID enable
// 1. The loop count is clamped to 8 and the clamped count written back into
// the table, as the device expects after every export.
bool gsdml_pid_variant(const device_config& c);
int gsdml_pid_loops(const device_config& c, pid_table& pid);

// The ModuleItem IDs in slot order (slot = index + 1).
std::vector<std::string> gsdml_slot_plan(const device_config& c, pid_table& pid, bool channel_control,
                                         const gsdml_rtu_poll& poll);

// The references of one network module (entry index n) from `first_slot` on:
// DI, DO, AI, TI, AO when present, three counter slots, ten weighing slots.
// Stores the next free slot; returns the body bytes, -1 when out of room.
int gsdml_write_net_module_refs(int first_slot, gsdml_room body, int n, const gsdml_io_counts& counts, int* next_slot);

// The UseableModules element (indent 20) for families 0, 1, 3 and for family
// 2; with nothing configured it is left out (0 bytes) rather than written
// empty, which the schema would refuse. Stores the number of slots; returns
// the body bytes, -1 when out of room (nothing written).
int gsdml_write_useable_modules(gsdml_room body, const device_config& c, bool channel_control,
                                const gsdml_rtu_poll& poll, int* slots);
int gsdml_write_useable_modules_pid(gsdml_room body, const device_config& c, pid_table& pid, bool channel_control,
                                    const gsdml_rtu_poll& poll, int* slots);

// The one ModuleItemRef line of `target` in `slot`.
void gsdml_append_module_ref(std::string& out, std::string_view target, int slot);
