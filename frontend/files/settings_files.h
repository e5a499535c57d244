// The commands that move the settings image between the pages, .dev files
// and the data folder: reset the serial-channel table, load and save a .dev
// file, save into the data folder after a description export, and the
// factory defaults. The pages are stored and reloaded through the main
// dialog's door. All run on the user-interface thread of the main dialog.
#pragma once

#include <string_view>

class main_door;

// Stores the pages, resets the 11 entries of the serial-channel table (the
// TCP ports stay), reloads the pages.
void reset_serial_channels(main_door& dlg);

// Asks for a .dev file and loads it into the image; a wrong signature
// (also a file under 48 bytes) is reported and changes nothing. Refused
// with "网络正忙" while a device operation runs.
void on_load_dev_file(main_door& dlg);
// Stores the pages, asks for a file (proposing the device name) and saves the
// image there through an atomic replace; a failure is reported and keeps the
// old file. Refused with "网络正忙" while a device operation runs.
void on_save_dev_file(main_door& dlg);
// Stores the pages and saves the image as "<name>.dev" in the data folder,
// the name made one safe file-name component. Nothing is reported; 1 when
// the file was written, -1 otherwise (the description export does not ask).
int save_dev_file_to_database(main_door& dlg, std::string_view name);

// The factory defaults, shown on the pages.
void on_reset_defaults(main_door& dlg);
