// The settings backup block: a copy of the device's settings carried as XML
// comment lines in every generated description, so the settings can be taken
// back from a description file alone (backup_import.h reads it).
//
// Lines, each "<!--content-->" CR LF at the block's indentation:
//   start marker, DEVNM&name$, DEVTP..., AIFL, TIFL, six MOAIFL/MOTIFL pairs,
//   RTUOV..., COM1..., COM2..., one EN...NAME&name$ line per RTU channel,
//   then STATION (EtherCAT) or the NETX lines (plain GSDML), the end marker,
//   and for the PID variant the PID block after it.
// Names inside the comments are comment-safe (xml_comment_text): no "--" and
// no '$', the name delimiter.
#pragma once

#include <cstddef>
#include <string>

#include "config/device_config.h"

struct config_workspace;

enum class backup_variant {
    esi,       // Eeprom element: STATION line, no NETX lines, no PID block
    gsdml,     // CategoryList: NETX lines
    gsdml_pid, // CategoryList of the PID-capable devices: PID block, no NETX
};

// The block's comment lines at `indent` blanks. The PID variant reads the
// pid_table of `ws` with its count clamped to 8 (it changes nothing).
std::string config_backup_block(const config_workspace& ws, backup_variant v, int indent);

// The STATION line of the EtherCAT block carries two reserved bytes of the
// PROFINET-IO section as one number, high byte first (offsets from its start).
constexpr size_t PIO_STATION_HIGH = 27, PIO_STATION_LOW = 4464;

// Room thresholds of the three writers.
constexpr size_t ESI_EEPROM_MIN_ROOM = 2000;
constexpr size_t GSDML_CATEGORY_MIN_ROOM = 2000;
constexpr size_t GSDML_CATEGORY_MIN_TEXT_ROOM = 200;

// The Eeprom element (at indentation 16) with the block. Returns the bytes
// written; 0 and nothing written when `room` is under 2000 (the document then
// has no Eeprom element); -1 and nothing written when the element does not
// fit the room there is (the export must fail, not write a cut element).
int esi_write_eeprom(char* out, size_t room, const config_workspace& ws);

// The CategoryList element (at indentation 12) with the plain block, and its
// one Text line into the text area. Returns the body bytes written and stores
// the text bytes in *text_bytes; -1 when the body room is under 2000, the text
// room under 200, or either part does not fit: then nothing is written to
// either area and *text_bytes is 0.
int gsdml_write_category_list(char* body, size_t body_room, char* text, size_t text_room, const config_workspace& ws,
                              int* text_bytes);

// The same with the PID block, for device types 70 and 71 with PID enabled.
// Once the body room passes its threshold, clamps the pid_table count to 8 in
// `ws` itself (the clamped count stays after the export).
int gsdml_write_category_list_pid(char* body, size_t body_room, char* text, size_t text_room, config_workspace& ws,
                                  int* text_bytes);
