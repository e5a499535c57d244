// The main dialog's device list as the operations see it: the record of the
// selected row, and the row that shows a loaded image's name.
#pragma once

#include <optional>
#include <string_view>

#include "link/device_list.h"

class rovd_route_main;

// The device_record of the first selected row of list 1140, as a value copy
// with the row's address in it: the row's MAC (six hexadecimal fields
// separated by ':') and connection mode ("Remote" exactly, else Local) find
// the record, and its address cell must be four decimal octets 0..255 with
// nothing after them. No row, an unreadable MAC or address, or no record:
// none. User-interface thread (a worker takes the copy before it starts).
std::optional<device_record> get_selected_device(rovd_route_main& dlg);

// Writes the name into column 0 of the first row that shows it already, or
// of a new empty row at the end. Returns 1.
int show_config_name_in_list(std::string_view utf8_name, rovd_route_main& dlg);
