// The main dialog's commands that talk to the selected device over the
// command link: read and write the settings image, read the firmware
// version, the two port-map commands (run one at a time on the main
// dialog's device-operation worker), reboot and change password (on the
// user-interface thread).
//
// The exchanges themselves are the operations of ops/image_ops.h; this is
// what the window adds: the busy rule, the worker, and the showing. A worker
// never touches a widget: the device lookup and the page stores run on the
// user-interface thread before it starts and hand it a snapshot (the device
// record by value, the image to write); the result (its status text, the
// image read) is copied into the workspace and shown on the user-interface
// thread after it, by a queued call. The context's state stays 1 (busy)
// until that call ran. The main dialog answers the login step's password
// question (main_login_owner).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/worker_ctx.h"
#include "ops/image_ops.h" // version_text_of

class main_door;
class quar_pass_adj_dlg;

// The refusal of any command while a device operation runs.
constexpr const char* DEVICE_OP_BUSY_TEXT = "网络正忙";

enum class device_op { read_config, write_config, read_version, read_port_map, write_port_map };

// Starts one worker operation (user-interface thread). While one runs, shows
// "网络正忙" and returns -1. A missing device is reported here, before a
// worker would start. 1 when a worker started.
int device_op_start(main_door& dlg, device_op op);

// "当前设备名称 <name>" over the pages, for the image held here.
void show_name_label(main_door& dlg);

// True while a device-operation worker runs or its result is still to be
// shown. The file commands are refused meanwhile.
bool device_op_busy(main_door& dlg);

// The main dialog's close: asks the worker to stop, cancels a password
// dialog it waits on, joins it; the context is idle afterwards. A result it
// had queued is dropped. User-interface thread.
void device_ops_stop(main_door& dlg);

// Reboot and change password, on the user-interface thread. They return 1
// on the device's success, -1 otherwise (the status line says which).
int reboot_device(main_door& dlg);
// The password change asks for the passwords with `d`.
int on_change_password(main_door& dlg, quar_pass_adj_dlg& d);
