// The one way the rooms of the configuration tool (device/, files/, pages/,
// patch/) reach the main dialog: its status line, the workspace and its
// image, the selected device as a value, the page stores and loads, the name
// label, the file dialogs' last path, the window to post to, and the
// workers. The main dialog implements it; nothing here names its controls,
// so a room never depends on how the main dialog lays out its list or tabs.
//
// Threads: status_set may be called on any thread (it queues the text);
// everything else runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "frontend/door/main_workers.h"
#include "link/device_list.h"
#include "link/link_timeouts.h"
#include "ops/credentials.h"
#include "platform/ui/window_ref.h"

class QWidget;
class child_dialog;

// One row of the device list as the list shows it.
struct device_row {
    std::string name;    // column 0
    std::string address; // column 1
    std::string mac;     // column 2
    std::string mode;    // column 3: "Remote" or "Local"
};

class main_door {
public:
    virtual ~main_door() = default;

    // The status line (UTF-8, shown as it stands). Any thread.
    virtual void status_set(const std::string& utf8) = 0;

    // The settings workspace and the image it holds.
    virtual config_workspace& workspace() = 0;
    device_config& config() { return workspace().config; }

    // The record of the first selected row as a value copy with the row's
    // address in it (get_selected_device), or none.
    virtual std::optional<device_record> selected_device() = 0;
    // The selected rows, in list order, as they read now.
    virtual std::vector<device_row> selected_rows() = 0;
    // The record of the device list with that mode and MAC, as a copy.
    virtual std::optional<device_record> find_device(int32_t mode, const mac_address& mac) = 0;
    // Writes the name into the first row that shows it, or a new row.
    virtual void show_name_in_list(std::string_view utf8_name) = 0;

    // The settings pages commit their editors into the image, or show it
    // again. store_base_page stores the basic-settings page alone.
    virtual void store_pages() = 0;
    virtual void reload_pages() = 0;
    virtual void store_base_page() = 0;

    // The label above the pages ("当前设备名称 <...>").
    virtual void set_name_label(const std::string& utf8) = 0;

    // The path the last file dialog chose (it starts as the program folder).
    virtual std::string& last_path() = 0;

    // The main window: where workers post, the parent of the pages and of
    // the file dialogs.
    virtual ui::window_ref main_window() = 0;
    virtual QWidget* widget() = 0;

    // The login step's password dialog (a worker's blocking call to the
    // user-interface thread), and its closing as if cancelled.
    virtual credentials& login() = 0;
    virtual void cancel_password_dialog() = 0;

    // The waits and pushed-files root of the connections the tool opens.
    virtual const link_options& link_settings() = 0;
    // The data folder, created when missing; empty when it cannot be made.
    virtual std::filesystem::path data_dir() = 0;

    // Keeps a patch dialog in the main dialog's list (it deletes it when the
    // dialog posts WM_PATCH_DLG_CLOSED). false when it could not be kept.
    virtual bool keep_patch_dialog(child_dialog* d) = 0;

    // The tool's workers (one of each) and what they keep between runs.
    virtual main_workers& workers() = 0;
};

// Messages the child dialogs post to the main window when they close;
// wparam is the dialog.
constexpr int WM_PATCH_DLG_CLOSED = 0x466;
constexpr int WM_DEBUG_DLG_CLOSED = 0x4D0;
