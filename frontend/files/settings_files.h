// The commands that move the settings image between the pages, .dev files
// and the data folder: reload and store the three settings pages, reset the
// serial-channel table, load and save a .dev file, save into the data folder
// after a description export, and the factory defaults. All run on the
// user-interface thread of the main dialog.
#pragma once

#include <string_view>

class rovd_route_main;

// The load functions of the basic, IP and PROFINET-IO pages, in this order.
void reload_pages(rovd_route_main& dlg);
// The store functions of the same pages, in the same order (each commits its
// open cell editors first).
void store_all_pages(rovd_route_main& dlg);

// Stores the pages, resets the 11 entries of the serial-channel table (the
// TCP ports stay), reloads the pages.
void reset_serial_channels(rovd_route_main& dlg);

// Asks for a .dev file and loads it into the image; a wrong signature
// (also a file under 48 bytes) is reported and changes nothing. Refused
// with "网络正忙" while a device operation runs.
void on_load_dev_file(rovd_route_main& dlg);
// Stores the pages, asks for a file (proposing the device name) and saves the
// image there through an atomic replace; a failure is reported and keeps the
// old file. Refused with "网络正忙" while a device operation runs.
void on_save_dev_file(rovd_route_main& dlg);
// Stores the pages and saves the image as "<name>.dev" in the data folder,
// the name made one safe file-name component. Nothing is reported; 1 when
// the file was written, -1 otherwise (the description export does not ask).
int save_dev_file_to_database(rovd_route_main& dlg, std::string_view name);

// The factory defaults, shown on the pages.
void on_reset_defaults(rovd_route_main& dlg);
