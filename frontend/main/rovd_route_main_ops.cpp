// The main dialog's commands whose work belongs to the device operations
// (read, write, version, reboot, password, port maps, debug console), the
// patch upload and the settings-file commands (.dev load and save, XML
// import, serial-channel reset). The message map reaches every one of
// them; the debug console's does nothing yet.
#include "frontend/main/rovd_route_main.h"

#include "frontend/device/device_ops.h"
#include "frontend/files/settings_files.h"
#include "frontend/files/xml_import_cmd.h"
#include "frontend/main/quar_dugx_info.h"
#include "frontend/patch/quar_update_patch.h"

// 32783, 32790: the factory defaults, shown on the three settings pages.
void rovd_route_main::on_reset_defaults() { ::on_reset_defaults(*this); }

void rovd_route_main::on_read_from_device() { device_op_start(*this, device_op::read_config); }
void rovd_route_main::on_write_to_device() { device_op_start(*this, device_op::write_config); }
void rovd_route_main::on_read_version() { device_op_start(*this, device_op::read_version); }
void rovd_route_main::on_read_port_map() { device_op_start(*this, device_op::read_port_map); }
void rovd_route_main::on_write_port_map() { device_op_start(*this, device_op::write_port_map); }
void rovd_route_main::reboot_device() { ::reboot_device(*this); }
void rovd_route_main::on_change_password() { ::on_change_password(*this, pass_adj_); }
void rovd_route_main::open_patch_dialog() { ::open_patch_dialog(*this); }
void rovd_route_main::open_debug_console() { ::open_debug_console(*this); }
void rovd_route_main::on_load_dev_file() { ::on_load_dev_file(*this); }
void rovd_route_main::on_save_dev_file() { ::on_save_dev_file(*this); }
void rovd_route_main::import_backup_xml() { run_xml_backup_import(*this); }
void rovd_route_main::reset_serial_channels() { ::reset_serial_channels(*this); }
