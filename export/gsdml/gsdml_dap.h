// The fixed elements of the GSDML document that describe the device as a
// whole: profile header, device identity, and the parts of the device access
// point "DAP1" other than its slot plan. Each follows the writer contract of
// gsdml_writer.h; the content is fixed text apart from the family's words and
// the coded name.
#pragma once

#include <string_view>

#include "export/gsdml/gsdml_writer.h"

// ProfileHeader (indent 4). Under 800 bytes of room: nothing, -1.
int gsdml_write_profile_header(gsdml_room body);

// DeviceIdentity (indent 8) and its one Text line, the first of the document.
// Under 500 bytes of body room: nothing, 0.
int gsdml_write_device_identity(gsdml_room body, gsdml_room text, int* text_bytes, int family);

// The DAP ModuleInfo (indent 20) with the name text prefix followed by the
// UTF-8 coded name. Body under 500: nothing, 0. Text under 500: the block
// stays written, no Text line, -1.
int gsdml_write_dap_module_info(gsdml_room body, gsdml_room text, int* text_bytes, int family,
                                std::string_view coded_name);

// SubslotList (indent 20), two-port (X1, X1 Port1, X1 Port2) or three-port
// (X1, Port1..Port3), with the model word in its TextIds. Room rules as the
// module info.
int gsdml_write_subslot_list(gsdml_room body, gsdml_room text, int* text_bytes, std::string_view word,
                             bool three_port);

// The DAP VirtualSubmoduleList (indent 20); it reuses the module info's
// TextIds. Under 2000 bytes: nothing, -1.
int gsdml_write_dap_submodules(gsdml_room body, int family);

// Interface and port submodule items (indent 24). Body under 1000: nothing,
// -1. Text under 2000: the items stay written, no Text lines, -1.
int gsdml_write_system_submodules(gsdml_room body, gsdml_room text, int* text_bytes, int family);
