// Dialog 102's layout table, its two menus and its message map.
#include <QPoint>

#include "frontend/main/rovd_route_main.h"
#include "frontend/main/rovd_route_main_tables.h"
#include "frontend/controls/edit_list_ctrl.h"

namespace {

// Dialog units; the whole dialog is 670 x 302. The caption is set at run time.
constexpr ui::control_spec dialog_102[] = {
    {1010, ui::kind::frame, 7, 0, 224, 289},
    {1012, ui::kind::frame, 233, 0, 431, 289},
    {1013, ui::kind::etched_frame, 8, 2, 222, 12},
    {MAIN_ID_NAME_LABEL, ui::kind::static_text, 10, 3, 216, 10},
    {MAIN_ID_DEVICE_LIST, ui::kind::list_view, 8, 16, 221, 211, "", ui::style::show_sel_always,
     ui::make<CEditListCtrl>},
    {MAIN_ID_PROGRESS, ui::kind::progress, 8, 230, 220, 13},
    {MAIN_ID_STATUS, ui::kind::edit, 8, 244, 220, 13, "", ui::style::read_only},
    {MAIN_ID_SERVER_LABEL, ui::kind::static_text, 10, 258, 42, 12, "服务端口:", ui::style::hidden},
    {MAIN_ID_SERVER_PORT, ui::kind::edit, 52, 259, 47, 12, "", ui::style::hidden},
    {MAIN_ID_SERVER_START, ui::kind::button, 119, 258, 53, 14, "启动", ui::style::hidden},
    {MAIN_ID_SERVER_STOP, ui::kind::button, 174, 258, 55, 14, "停止", ui::style::hidden},
    {MAIN_ID_ADAPTERS, ui::kind::drop_list, 8, 274, 164, 30},
    {MAIN_ID_SEARCH_BUTTON, ui::kind::button, 174, 273, 55, 14, "搜索"},
    {MAIN_ID_TABS, ui::kind::tab, 234, 5, 430, 283},
};

// Menu 139 is the device list's context menu, and only its first popup is shown. Items 32822,
// 32826 and 32798 have no handler (MAIN_INERT_COMMANDS), so choosing them does nothing; the
// separators only group the entries.
constexpr ui::menu_item menu_139[] = {
    {ui::menu_popup, "设备"},
    {32775, "读取<从设备>"},
    {ui::menu_separator},
    {32774, "更新<到设备>"},
    {ui::menu_separator},
    {32823, "重新启动设备"},
    {ui::menu_separator},
    {32800, "读取软件版本"},
    {ui::menu_separator},
    {32811, "读取端口映射表<从设备>"},
    {32813, "更新端口映射表<到设备>"},
    {ui::menu_separator},
    {32822, "更新WEB<到设备>"},
    {32826, "读取WEB报表<从设备>"},
    {ui::menu_separator},
    {32777, "读取<从文件>"},
    {32779, "保存<到文件>"},
    {ui::menu_separator},
    {32798, "通过MAC地址更改设备IP"},
    {32783, "设置成为缺省配置数据"},
    {32781, "更新设备补丁"},
    {ui::menu_separator},
    {32782, "显示设备调试信息"},
    {ui::menu_separator},
    {32808, "修改设备密码"},
    {ui::menu_end},
};

// The About item stands at the end of the menu bar: the window system here
// has no system menu that a program can extend.
constexpr ui::menu_item menu_140[] = {
    {ui::menu_popup, "文件"},
    {32785, "读取<从文件>"},
    {32786, "保存<到文件>"},
    {32847, "从XML文件加载设备参数"},
    {ui::menu_end},
    {ui::menu_popup, "网络"},
    {32787, "读取<从设备>"},
    {32789, "更新<到设备>"},
    {ui::menu_end},
    {ui::menu_popup, "工具"},
    {32804, "设置RF参数缺省值"},
    {32790, "设置成为缺省配置数据"},
    {32791, "更新设备补丁"},
    {32793, "重新启动设备"},
    {ui::menu_separator},
    {32792, "显示设备调试信息"},
    {32794, "更新主机信息"},
    {32825, "新建设备"},
    {ui::menu_end},
    {ui::menu_popup, "?"},
    {IDM_ABOUTBOX, "&About Quarvel Line Bridge"},
    {ui::menu_end},
};

} // namespace

// The two tables leave the unnamed namespace only through these menu_spec objects, which
// rovd_route_main_tables.h declares extern.
const ui::menu_spec main_menu_139 = menu_139;
const ui::menu_spec main_menu_140 = menu_140;

ui::dialog_spec main_dialog_spec()
{
    // Width and height are in dialog units and match the 670 x 302 that the control table is laid
    // out against; the empty caption is filled at run time.
    return {.resource_id = 102, .caption = "", .w = 670, .h = 302, .controls = dialog_102};
}

void rovd_route_main::build_message_map()
{
    using ui::event_kind;
    // Each command id and the handler it reaches.
    struct command_route {
        int id;
        // A pointer to a no-argument member of rovd_route_main, so only handlers with that
        // signature can go in the table.
        void (rovd_route_main::*fn)();
    };
    // 32849 and 32864 appear in no menu (MAIN_HIDDEN_COMMANDS) yet still reach their handlers.
    // 32800, 32808, 32811, 32813 and 32825 each sit in only one menu, so each has a single entry.
    static constexpr command_route routes[] = {
        {32775, &rovd_route_main::on_read_from_device}, {32787, &rovd_route_main::on_read_from_device},
        {32774, &rovd_route_main::on_write_to_device},  {32789, &rovd_route_main::on_write_to_device},
        {32777, &rovd_route_main::on_load_dev_file},    {32785, &rovd_route_main::on_load_dev_file},
        {32779, &rovd_route_main::on_save_dev_file},    {32786, &rovd_route_main::on_save_dev_file},
        {32781, &rovd_route_main::open_patch_dialog},   {32791, &rovd_route_main::open_patch_dialog},
        {32782, &rovd_route_main::open_debug_console},  {32792, &rovd_route_main::open_debug_console},
        {32783, &rovd_route_main::on_reset_defaults},   {32790, &rovd_route_main::on_reset_defaults},
        {32823, &rovd_route_main::reboot_device},       {32793, &rovd_route_main::reboot_device},
        {32800, &rovd_route_main::on_read_version},     {32808, &rovd_route_main::on_change_password},
        {32811, &rovd_route_main::on_read_port_map},    {32813, &rovd_route_main::on_write_port_map},
        {32825, &rovd_route_main::on_new_device},       {32847, &rovd_route_main::import_backup_xml},
        {32849, &rovd_route_main::import_backup_xml},   {32864, &rovd_route_main::reset_serial_channels},
    };
    for (const command_route& r : routes)
        on(event_kind::command, r.id, [this, fn = r.fn] { (this->*fn)(); });

    // Search, server and timer events go to free functions that work on the search_ and server_
    // contexts, not to members. The adapter handler passes the combo's current index, this dialog
    // as the view and the adapter list the search holds. The About item of menu 140 carries
    // IDM_ABOUTBOX, so its command reaches on_sys_command. The two closed-dialog messages hand
    // their wparam on as the dialog being closed.
    set_message_map({
        {event_kind::command, MAIN_ID_SEARCH_BUTTON, [this] { on_search(search_); }},
        {event_kind::command, MAIN_ID_SERVER_START, [this] { on_server_start(server_); }},
        {event_kind::command, MAIN_ID_SERVER_STOP, [this] { on_server_stop(server_); }},
        {event_kind::sel_change, MAIN_ID_ADAPTERS,
         [this] { on_adapter_changed(combo_sel(MAIN_ID_ADAPTERS), this, *search_.adapters); }},
        {event_kind::sel_change, MAIN_ID_TABS, [this] { on_tab_changed(); }},
        {event_kind::column_click, MAIN_ID_DEVICE_LIST, [this](const ui::msg& e) { on_column_click(e.column); }},
        {event_kind::timer, MAIN_TIMER_SEARCH, [this] { search_on_timer(search_); }},
        {event_kind::context_menu, 0, [this](const ui::msg& e) { on_context_menu(e); }},
        {event_kind::command, IDM_ABOUTBOX, [this] { on_sys_command(IDM_ABOUTBOX); }},
        {event_kind::message, WM_PATCH_DLG_CLOSED, [this](const ui::msg& e) { on_patch_dialog_closed(e.wparam); }},
        {event_kind::message, WM_DEBUG_DLG_CLOSED, [this](const ui::msg& e) { on_debug_console_closed(e.wparam); }},
        {event_kind::close, 0, [this] { on_close(); }},
        // Escape ends the dialog too: the same close sequence, so no thread
        // outlives it.
        {event_kind::command, ui::id_cancel, [this] { on_close(); }},
    });
}
