// The ModuleList of the GSDML document: every configured module kind as one
// module item, in the ModuleList's own order (pulse before weighing, MODDIS
// before the expansion modules, STABLE before STABLE_RNG), which is not the
// slot plan's.
#pragma once

#include <string>

#include "export/gsdml/gsdml_slot_plan.h"
#include "export/gsdml/gsdml_writer.h"

// Writes the items in order through `cur`, between "<ModuleList>" and
// "</ModuleList>" at indent 12; nothing at all when `empty` (no slot is
// planned, so there is no item either). `pid_loops` is the clamped loop count
// of the PID variant (0 otherwise). Returns cur.ok().
bool gsdml_write_module_list(gsdml_cursor& cur, const device_config& c, int pid_loops, bool channel_control,
                             const gsdml_rtu_poll& poll, bool empty);
