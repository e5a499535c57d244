// Reading the settings backup block (backup_block.h) back out of a generated
// GSDML or ESI description into a settings image.
//
// A pure parser over the file's text: it works on a copy of the workspace and
// hands the copy back, so nothing changes unless the block is found. Every
// search stays inside the current comment and the whole scan inside the block
// (between its start and end markers); names are cut to their fields at a
// character boundary; numbers out of the 32-bit range fail their line.
#pragma once

#include <string_view>

#include "config/config_workspace.h"

enum class backup_import_status {
    ok,
    no_start_marker, // no "<!--Quarvel Modbus Mdata Backup List xxxx-->"
    no_end_marker,   // no "<!--Quarvel Modbus Mdata Backup List yyyy-->" after it
};

struct backup_import_result {
    backup_import_status status = backup_import_status::no_start_marker;
    // The imported settings when status is ok; otherwise the workspace given.
    config_workspace ws;
};

// Only the image fields the block carries change; the IP settings, the MAC
// filter list, the bandwidth limits, network modules not listed, the serial
// channel table and the PID table keep their values. The PID block is not read.
backup_import_result import_backup_xml(std::string_view text, const config_workspace& current);
