// rovd_route_main: the configuration tool's main dialog (dialog 102). It
// carries the device list, the adapter selector, the status line, the search
// progress bar, the hidden server controls and the tab control with the four
// pages, owns the settings workspace and the lists of open child dialogs,
// and is the view that discovery and the incoming-device server write to.
//
// Threads: every member runs on the user-interface thread, except
// status_printf/status_set and post (of search_view), which any thread may call
// (they queue the text for the user-interface thread; a text queued when the
// dialog is gone is dropped). A worker never reads the device list: it gets a
// value copy of the selected device (get_selected_device) before it starts.
// on_close() stops and joins the search and server threads before anything
// they could reach goes away.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/door/child_dialogs.h"
#include "config/config_workspace.h"
#include "frontend/door/main_door.h"
#include "frontend/main/device_rows.h"
#include "frontend/device/quar_pass_adj_dlg.h"
#include "frontend/device/quar_pass_in_dlg.h"
#include "link/incoming_server.h"
#include "link/search.h"
#include "link/search_view.h"
#include "link/login_owner.h"
#include "platform/files/files.h"
#include "platform/text/printf_format.h"
#include "platform/ui/dialog.h"

class CEditListCtrl;
class settings_page;
class quar_dev_base;
class quar_dev_wan;
class quar_dev_profi_io;
class quar_dev_profi_wh;

// Control ids of dialog 102.
constexpr int MAIN_ID_NAME_LABEL = 1107;
constexpr int MAIN_ID_DEVICE_LIST = 1140;
constexpr int MAIN_ID_PROGRESS = 1242;
constexpr int MAIN_ID_STATUS = 1106;
constexpr int MAIN_ID_SERVER_LABEL = 1028;
constexpr int MAIN_ID_ADAPTERS = 1182;
constexpr int MAIN_ID_TABS = 1049;
constexpr int MAIN_ID_SEARCH_BUTTON = 1000;
constexpr int MAIN_ID_SERVER_PORT = 1027;
constexpr int MAIN_ID_SERVER_START = 7;
constexpr int MAIN_ID_SERVER_STOP = 10;

// The search's progress timer, routed to search_on_timer.
constexpr int MAIN_TIMER_SEARCH = 1;

// The system-menu item of the About box (masked with 0xFFF0).
constexpr int IDM_ABOUTBOX = 0x10;

// The tabs, in order, and the page each selects.
enum main_page : int { PAGE_BASIC = 0, PAGE_PROFI_IO = 1, PAGE_WAN = 2, PAGE_WEIGH = 3, PAGE_COUNT = 4 };

constexpr int TAB_TABLE_MAX = 32;
constexpr size_t TAB_TITLE_CHARS = 256;

class rovd_route_main : public ui::dialog, public search_view, public login_owner, public main_door {
    Q_OBJECT

public:
    // `data_folder`: where the tool saves and exports (data_folder() as the
    // program resolved it at start-up, or a test's folder).
    explicit rovd_route_main(std::filesystem::path data_folder, QWidget* parent = nullptr);
    ~rovd_route_main() override;

    // The status line 1106: formats (C locale, at most 511 characters) and
    // shows the text. Any thread. Returns 1.
    int status_printf(const char* fmt, ...) PRINTF_LIKE(2, 3);
    void status_set(const std::string& utf8) override;

    // What the pages, the device operations and the file commands reach.
    config_workspace& workspace() override { return ws_; }
    device_config& config() { return ws_.config; }
    CEditListCtrl* device_list_ctrl() const;
    quar_dev_base* base_page() const { return base_; }
    quar_dev_wan* wan_page() const { return wan_; }
    quar_dev_profi_io* profi_io_page() const { return profi_io_; }
    quar_dev_profi_wh* weigh_page() const { return weigh_; }
    // The three settings pages in the order their loads run (basic, IP,
    // PROFINET IO); null entries once the dialog closed.
    std::array<settings_page*, 3> settings_pages() const;
    search_context& search() { return search_; }
    server_context& server() { return server_; }
    // The program folder, and the path the last file dialog chose (it
    // starts as the program folder).
    const std::string& exe_dir() const { return exe_dir_; }
    std::string& last_path() override { return last_path_; }
    // False when initialisation stopped because the data folder could not
    // be created; the dialog then ends at once.
    bool init_complete() const { return init_complete_; }

    dialog_node*& patch_dialogs() { return patch_list_; }
    dialog_node*& debug_consoles() { return console_list_; }

    // The tab table and the pages it selects.
    void on_tab_changed();
    void show_page(int index);
    int shown_page() const { return shown_page_; }

    // Command handlers of the message map.
    void on_new_device();
    void on_column_click(int column);
    void on_context_menu(const ui::msg& e);
    void on_sys_command(int item);
    void on_patch_dialog_closed(int64_t dlg);
    void on_debug_console_closed(int64_t dlg);
    void on_close();

    // Device operations and settings-file commands: the handlers the
    // message map dispatches to. Their work is filled in by the device
    // operations and the file commands (rovd_route_main_ops.cpp).
    void on_read_from_device();
    void on_write_to_device();
    void on_load_dev_file();
    void on_save_dev_file();
    void open_patch_dialog();
    void open_debug_console();
    void on_reset_defaults();
    void reboot_device();
    void on_read_version();
    void on_change_password();
    void on_read_port_map();
    void on_write_port_map();
    void import_backup_xml();
    void reset_serial_channels();

    // search_view: what discovery and the server report, shown in the
    // device list, the progress bar, the status line and the buttons.
    void post(std::function<void()> call) override;
    void devices_cleared() override;
    void devices_found(const std::vector<device_record>& recs) override;
    void remote_device_gone(const mac_address& mac) override;
    void status_text(const std::string& text) override { status_set(text); }
    void progress_range(int low, int high) override;
    void progress_pos(int pos) override;
    void search_enabled(bool enabled) override { enable(MAIN_ID_SEARCH_BUTTON, enabled); }
    void search_timer_start(int ms) override { set_timer(MAIN_TIMER_SEARCH, ms); }
    void search_timer_stop() override { kill_timer(MAIN_TIMER_SEARCH); }
    void adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected) override;
    bool confirm(const std::string& caption, const std::string& text) override;
    void server_start_enabled(bool enabled) override { enable(MAIN_ID_SERVER_START, enabled); }
    void server_stop_enabled(bool enabled) override { enable(MAIN_ID_SERVER_STOP, enabled); }
    void server_port_enabled(bool enabled) override { enable(MAIN_ID_SERVER_PORT, enabled); }
    std::string server_port_text() override { return text(MAIN_ID_SERVER_PORT); }

    // main_door: what the rooms reach (rovd_route_main_door.cpp).
    std::optional<device_record> selected_device() override;
    std::vector<device_row> selected_rows() override;
    std::optional<device_record> find_device(int32_t mode, const mac_address& mac) override;
    void show_name_in_list(std::string_view utf8_name) override;
    void store_pages() override;
    void reload_pages() override;
    void store_base_page() override;
    void set_name_label(const std::string& utf8) override;
    ui::window_ref main_window() override { return ref(); }
    QWidget* widget() override { return this; }
    credentials& login() override { return *this; }
    void cancel_password_dialog() override;
    const link_options& link_settings() override { return link_; }
    std::filesystem::path data_dir() override { return data_folder_at(data_folder_); }
    // The waits and pushed-files root of the connections the tool opens and
    // of those its server accepts: the defaults and <data folder>/recv
    // until the program (or a test) gives others.
    void set_link_settings(const link_options& o)
    {
        link_ = o;
        server_.cfg.link = o;
    }
    bool keep_patch_dialog(child_dialog* d) override;
    main_workers& workers() override { return workers_; }

    // login_owner: the password dialog 146, shown on the user-interface
    // thread for a waiting worker (main_login_owner.cpp).
    bool ask_password(char* utf8, size_t cap, const link_running* running) override;
    void show_status(std::string_view text) override { status_set(std::string(text)); }
    quar_pass_in_dlg& pass_in_dlg() { return pass_in_; }
    quar_pass_adj_dlg& pass_adj_dlg() { return pass_adj_; }

protected:
    void on_init() override;

private:
    void build_message_map();
    void init_device_list();
    void init_tabs_and_pages();
    void stop_threads();
    void delete_pages();

    struct tab_entry {
        std::string title;
        int index = 0;
    };

    config_workspace ws_{};
    main_workers workers_;
    std::vector<tab_entry> tab_table_;
    quar_dev_base* base_ = nullptr;
    quar_dev_wan* wan_ = nullptr;
    quar_dev_profi_io* profi_io_ = nullptr;
    quar_dev_profi_wh* weigh_ = nullptr;
    int shown_page_ = -1;
    std::string exe_dir_;
    std::string last_path_;
    dialog_node* patch_list_ = nullptr;
    dialog_node* console_list_ = nullptr;
    // The column last clicked and one direction flag per column (1: the
    // next sort of that column is ascending was the last one).
    int sort_column_ = 0;
    std::array<int, 4> sort_flags_{};
    bool init_complete_ = false;
    bool closed_ = false;

    std::filesystem::path data_folder_;
    link_options link_;
    search_context search_;
    server_context server_;

    // The two password dialogs, constructed with the main dialog.
    quar_pass_in_dlg pass_in_{this};
    quar_pass_adj_dlg pass_adj_{this};
};

// Updates or appends the record's row in the dialog's device list 1140
// (device_rows.h). Returns 1.
int show_device_row(rovd_route_main& dlg, const device_record& rec);

