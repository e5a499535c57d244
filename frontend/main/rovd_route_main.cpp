#include "frontend/main/rovd_route_main.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <QThread>

#include "frontend/main/about_dlg.h"
#include "frontend/controls/edit_list_ctrl.h"
#include "frontend/device/device_ops.h"
#include "frontend/main/device_selection.h"
#include "frontend/files/export_drivers.h"
#include "frontend/patch/quar_update_patch.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/pages/quar_dev_profi_wh.h"
#include "frontend/pages/quar_dev_wan.h"
#include "frontend/main/rovd_route_main_tables.h"
#include "platform/files/files.h"
#include "platform/text/status_line.h"
#include "platform/text/text.h"
#include "platform/ui/list_view.h"
#include "platform/ui/modal_services.h"
#include "platform/ui/program_icon.h"
#include "platform/ui/tab_control.h"

namespace {

constexpr const char* MAIN_TITLE = "PROFINET/IO配置软件";
constexpr const char* MAIN_VERSION = "V-1.7.S-1";
constexpr const char* NO_DEVICE_DATA = "当前没有初始化设备数据";
constexpr const char* DATA_FOLDER_FAILED = "无法创建数据文件夹 dezavidadeze，程序退出";
constexpr size_t MAIN_STATUS_CHARS = 512;

// The tabs in order, with the page each selects.
constexpr const char* TAB_TITLES[] = {"基本配置", "PROFINET/IO", "MODBUS/TCP地址", "PROFINET/称重配置"};

// Device list 1140: its columns and widths in pixels.
struct column_def {
    const char* title;
    int width;
};
constexpr column_def DEVICE_COLUMNS[] = {{"名称", 100}, {"IP地址", 120}, {"MAC地址", 140}, {"连接模式", 80}};

// Case-insensitive comparison of two cell texts, as the list's sort uses it
// (ASCII letters fold; other bytes compare as they are).
int compare_no_case(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

rovd_route_main::rovd_route_main(std::filesystem::path data_folder, QWidget* parent)
    : ui::dialog(main_dialog_spec(), parent), data_folder_(std::move(data_folder))
{
    // Files the devices push land in the data folder too (without a folder
    // the link's own rule stands).
    if (!data_folder_.empty())
        link_.pushed_root = data_folder_ / "recv";
    server_.cfg.link = link_;
    search_.view = this;
    server_.view = this;
    build_message_map();
    // The window manager and the task bar show the program by it.
    ui::use_program_icon(*this, "rovd_route");
}

rovd_route_main::~rovd_route_main()
{
    // Whatever way the dialog goes, no thread may still post to it. The
    // pages go before the workers they may wait for (the description
    // generation's).
    stop_threads();
    delete_pages();
    node_list_free(patch_list_);
}

// ---------------------------------------------------------------- start-up

void rovd_route_main::on_init()
{
    set_caption(c_format("%s %s", MAIN_TITLE, MAIN_VERSION));
    set_text(MAIN_ID_NAME_LABEL, "");
    set_text(MAIN_ID_SERVER_LABEL, "服务端口:");
    set_text(MAIN_ID_SERVER_START, "启动");
    set_text(MAIN_ID_SERVER_STOP, "停止");
    set_text(MAIN_ID_SEARCH_BUTTON, "搜索");
    set_menu(main_menu_140);

    exe_dir_ = path_utf8(program_folder());
    last_path_ = exe_dir_;

    // Without the data folder nothing can be saved or exported: say so and
    // end, rather than run without pages.
    if (data_dir().empty()) {
        ui::message_box(this, DATA_FOLDER_FAILED, MAIN_TITLE, ui::mb_ok | ui::mb_icon_error);
        ui::post(ref(), [this] { end_dialog(ui::id_cancel); });
        return;
    }

    console_list_ = nullptr;
    set_int(MAIN_ID_SERVER_PORT, SERVER_PORT_DEFAULT);
    refresh_adapters(0, this, *search_.adapters);

    init_device_list();
    combo_set_dropped_width(MAIN_ID_ADAPTERS, 400);

    // No worker runs yet: every context starts idle.
    workers_.device_op.clear();
    workers_.patch.clear();
    workers_.patch_folder.clear();
    server_.server_ctx.state = WORKER_ENDED;

    enable(MAIN_ID_SERVER_START, true);
    enable(MAIN_ID_SERVER_STOP, false);
    for (int id : {MAIN_ID_SERVER_LABEL, MAIN_ID_SERVER_PORT, MAIN_ID_SERVER_START, MAIN_ID_SERVER_STOP})
        show_control(id, false);
    set_text(MAIN_ID_NAME_LABEL, NO_DEVICE_DATA);

    init_tabs_and_pages();

    build_default_config(ws_);
    for (settings_page* p : settings_pages())
        p->load_config();
    show_config_name_in_list(ws_.config.name(), *this);
    init_complete_ = true;
}

void rovd_route_main::init_device_list()
{
    CEditListCtrl* l = device_list_ctrl();
    l->set_table_type(0);
    for (int c = 0; c < 4; ++c)
        l->set_editor_kind(c, EDITOR_EDIT);
    l->add_extended_style(ui::lvx_grid_lines | ui::lvx_subitem_images | ui::lvx_full_row_select);
    l->show_scroll_bars(true, true);
    for (int c = 0; c < 4; ++c)
        l->insert_column(c, DEVICE_COLUMNS[c].title, DEVICE_COLUMNS[c].width);
    l->delete_all_rows();
    free_device_list(*search_.devices);
    search_.search_ticks = 0;
}

void rovd_route_main::init_tabs_and_pages()
{
    ui::tab_control* tabs = tab(MAIN_ID_TABS);
    tab_table_.clear();
    for (int i = 0; i < PAGE_COUNT; ++i) {
        tabs->insert_tab(i, TAB_TITLES[i]);
        tab_table_.push_back({TAB_TITLES[i], i});
    }
    base_ = new quar_dev_base(*this, ws_);
    profi_io_ = new quar_dev_profi_io(*this, ws_, export_drivers());
    wan_ = new quar_dev_wan(*this, ws_);
    weigh_ = new quar_dev_profi_wh(*this);
    const QRect area = tabs->page_rect();
    for (ui::dialog* p : std::initializer_list<ui::dialog*>{base_, profi_io_, wan_, weigh_}) {
        p->create(false);
        p->move_into(area);
    }
    show_page(PAGE_BASIC);
}

std::array<settings_page*, 3> rovd_route_main::settings_pages() const
{
    return {base_, wan_, profi_io_};
}

CEditListCtrl* rovd_route_main::device_list_ctrl() const
{
    return dynamic_cast<CEditListCtrl*>(list(MAIN_ID_DEVICE_LIST));
}

// ---------------------------------------------------------------- status line

int rovd_route_main::status_printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    const std::string text = status_line_vformat(MAIN_STATUS_CHARS * 4, fmt, ap);
    va_end(ap);
    status_set(view_text_cut(text, MAIN_STATUS_CHARS));
    return 1;
}

void rovd_route_main::status_set(const std::string& utf8)
{
    if (QThread::currentThread() == thread()) {
        set_text(MAIN_ID_STATUS, utf8);
        return;
    }
    ui::post(ref(), [this, utf8] { set_text(MAIN_ID_STATUS, utf8); });
}

// ---------------------------------------------------------------- tabs

void rovd_route_main::on_tab_changed()
{
    ui::tab_control* tabs = tab(MAIN_ID_TABS);
    const std::string title = view_text_cut(tabs->tab_text(tabs->current()), TAB_TITLE_CHARS);
    int index = 0;
    for (size_t i = 0; i < tab_table_.size() && i < TAB_TABLE_MAX; ++i) {
        if (tab_table_[i].title.empty())
            break;
        if (tab_table_[i].title == title) {
            index = tab_table_[i].index;
            break;
        }
    }
    show_page(index);
}

void rovd_route_main::show_page(int index)
{
    ui::dialog* pages[PAGE_COUNT] = {base_, profi_io_, wan_, weigh_};
    if (index < 0 || index >= PAGE_COUNT)
        index = PAGE_BASIC;
    for (int i = 0; i < PAGE_COUNT; ++i)
        if (pages[i])
            pages[i]->setVisible(i == index);
    shown_page_ = index;
}

// ---------------------------------------------------------------- device list

void rovd_route_main::on_new_device()
{
    device_record rec;
    rec.info.set_name("RK5XXX");
    rec.info.set_ipv4(192u << 24 | 168u << 16 | 1u << 8 | 200u);
    rec.info.set_mac({0xC2, 0x80, 0x00, 0x00, 0x00, 0xC8});
    rec.mode = DEVICE_MODE_LOCAL;
    search_.devices->append(rec);
    show_device_row(*this, rec);
}

void rovd_route_main::on_column_click(int column)
{
    if (column < 0 || column > 3)
        column = 0;
    sort_column_ = column;
    sort_flags_[column] = sort_flags_[column] == 1 ? 0 : 1;
    CEditListCtrl* l = device_list_ctrl();
    l->set_sort_column(column);
    for (int r = 0; r < l->row_count(); ++r)
        l->set_item_data(r, r);
    const bool ascending = sort_flags_[column] == 1;
    l->sort_items([l, column, ascending](int64_t a, int64_t b) {
        const int c = compare_no_case(l->text(static_cast<int>(a), column), l->text(static_cast<int>(b), column));
        return ascending ? c : -c;
    });
}

void rovd_route_main::on_context_menu(const ui::msg& e)
{
    if (screen_rect(MAIN_ID_DEVICE_LIST).contains(QPoint(e.x, e.y)))
        track_popup(main_menu_139, {e.x, e.y});
}

void rovd_route_main::on_sys_command(int item)
{
    if ((item & 0xFFF0) != IDM_ABOUTBOX)
        return;
    CAboutDlg about(this);
    about.run_modal();
}

// ---------------------------------------------------------------- child dialogs

void rovd_route_main::on_patch_dialog_closed(int64_t dlg)
{
    delete node_list_take(patch_list_, dlg);
}

void rovd_route_main::on_debug_console_closed(int64_t dlg)
{
    delete node_list_take(console_list_, dlg);
}

// ---------------------------------------------------------------- close

void rovd_route_main::stop_threads()
{
    // The device-operation worker may wait on this dialog's password dialog;
    // the search threads and the server post to this dialog and read its
    // adapter table and device list: they end first.
    device_ops_stop(*this);
    // The patch worker logs in through this dialog and writes its status line.
    patch_worker_stop(workers_);
    search_stop(search_);
    if (server_.server_ctx.state.load() >= 0 || server_.server_ctx.thread.joinable())
        server_stop(server_);
}

void rovd_route_main::delete_pages()
{
    // The weighing page cancels and joins its request when it goes, the
    // PROFINET-IO page waits for a running description generation.
    delete base_;
    delete wan_;
    delete profi_io_;
    delete weigh_;
    base_ = nullptr;
    wan_ = nullptr;
    profi_io_ = nullptr;
    weigh_ = nullptr;
}

void rovd_route_main::on_close()
{
    if (closed_) {
        end_dialog(ui::id_cancel);
        return;
    }
    closed_ = true;
    // Every worker and search thread ends first: nothing runs on behalf of
    // the dialog while its pages and lists go.
    stop_threads();
    remove_menu();
    if (CEditListCtrl* l = device_list_ctrl())
        l->commit();

    // The patch workers ended above: their dialogs can go with the main dialog.
    delete_child_dialogs(patch_list_);

    for (settings_page* p : settings_pages())
        if (p)
            p->close_editors();
    delete_pages();

    delete_child_dialogs(console_list_);

    close_remote_sockets(*search_.devices);
    free_device_list(*search_.devices);
    end_dialog(ui::id_cancel);
}

// ---------------------------------------------------------------- search_view

void rovd_route_main::post(std::function<void()> call)
{
    ui::post(ref(), std::move(call));
}

void rovd_route_main::devices_cleared()
{
    if (CEditListCtrl* l = device_list_ctrl())
        l->delete_all_rows();
}

void rovd_route_main::devices_found(const std::vector<device_record>& recs)
{
    if (CEditListCtrl* l = device_list_ctrl())
        show_device_rows(*l, recs);
}

int show_device_row(rovd_route_main& dlg, const device_record& rec)
{
    CEditListCtrl* l = dlg.device_list_ctrl();
    return l ? show_device_row(*l, rec) : 1;
}

void rovd_route_main::remote_device_gone(const mac_address& mac)
{
    if (CEditListCtrl* l = device_list_ctrl())
        remove_remote_row(*l, mac);
}

void rovd_route_main::progress_range(int low, int high)
{
    progress_set_range(MAIN_ID_PROGRESS, low, high);
}

void rovd_route_main::progress_pos(int pos)
{
    progress_set_pos(MAIN_ID_PROGRESS, pos);
}

void rovd_route_main::adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected)
{
    combo_clear(MAIN_ID_ADAPTERS);
    for (const auto& [label, index] : items)
        combo_add(MAIN_ID_ADAPTERS, view_text_cut(label, ADAPTER_COMBO_CHARS + 1), index);
    combo_set_sel(MAIN_ID_ADAPTERS, selected);
}

bool rovd_route_main::confirm(const std::string& caption, const std::string& text)
{
    return ui::message_box(this, text, caption, ui::mb_ok_cancel | ui::mb_icon_warning) == ui::id_ok;
}
