// The main dialog's commands whose work belongs to the device operations
// (read, write, version, reboot, password, port maps, patch upload, debug
// console) and to the settings-file commands (.dev load and save, XML
// import, serial-channel reset). The message map reaches every one of
// them; until those parts fill them in, they do nothing.
#include "frontend/rovd_route_main.h"

#include "frontend/settings_page.h"

// 32783, 32790: the factory defaults, shown on the three settings pages.
void rovd_route_main::on_reset_defaults()
{
    build_default_config(ws_);
    for (settings_page* p : settings_pages())
        if (p)
            p->load_config();
}

void rovd_route_main::on_read_from_device() {}   // filled by the device operations
void rovd_route_main::on_write_to_device() {}    // filled by the device operations
void rovd_route_main::on_read_version() {}       // filled by the device operations
void rovd_route_main::on_read_port_map() {}      // filled by the device operations
void rovd_route_main::on_write_port_map() {}     // filled by the device operations
void rovd_route_main::reboot_device() {}         // filled by the device operations
void rovd_route_main::on_change_password() {}    // filled by the device operations
void rovd_route_main::open_patch_dialog() {}     // filled by the patch upload
void rovd_route_main::open_debug_console() {}    // filled by the debug console
void rovd_route_main::on_load_dev_file() {}      // filled by the settings-file commands
void rovd_route_main::on_save_dev_file() {}      // filled by the settings-file commands
void rovd_route_main::import_backup_xml() {}     // filled by the XML backup import
void rovd_route_main::reset_serial_channels() {} // filled by the settings-file commands
