/*
 * Runs the PROFINET-IO tab, which delegates to three helpers: the parameter grid, the serial-port
 * controls and the RTU command table. The table's button and context-menu commands are carried out
 * by rtu_table_commands. load_config and store_config run the grid, serial and RTU steps in turn,
 * and the store commits open cell editors first. A change of the grid's device-type cell writes
 * the new type and its I/O counts into the image at once and resets related cells. The export
 * buttons call the callbacks passed to the constructor, and status_printf writes a length-limited
 * line into the read-only status edit.
 */
#include "frontend/pages/quar_dev_profi_io.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

#include "frontend/controls/edit_list_ctrl.h"
#include "config/config_workspace.h"
#include "config/option_text.h"
#include "frontend/pages/page_text.h"
#include "frontend/pages/profi_io_grid.h"
#include "frontend/pages/profi_io_serial.h"
#include "frontend/pages/profi_io_tables.h"
#include "frontend/pages/rtu_rows.h"
#include "frontend/pages/rtu_table_commands.h"
#include "platform/files/files.h"
#include "platform/text/status_line.h"
#include "platform/text/text.h"

namespace {

using ui::kind;
namespace st = ui::style;

// Dialog 162: the grid at the top left, the two serial ports beside it (a
// title column, then COM1 and COM2), the RTU table with its buttons below,
// the name and export buttons, the module check box in a row of its own (its
// translation is longer than the room beside the buttons), and the status
// edit at the bottom.
constexpr ui::control_spec dialog_162[] = {
    {PIO_ID_GRID, kind::list_view, 7, 7, 196, 118, "", st::show_sel_always, ui::make<CEditListCtrl>},
    {-1, kind::static_text, 264, 8, 75, 10, "COM1:"},
    {-1, kind::static_text, 343, 8, 75, 10, "COM2:"},
    {-1, kind::static_text, 208, 21, 52, 10, "COM类型"},
    {1012, kind::drop_list, 262, 19, 77, 100},
    {3015, kind::drop_list, 341, 19, 77, 100},
    {-1, kind::static_text, 208, 34, 52, 10, "波特率"},
    {1007, kind::drop_edit, 262, 32, 77, 120},
    {3016, kind::drop_edit, 341, 32, 77, 120},
    {-1, kind::static_text, 208, 47, 52, 10, "数据位"},
    {1008, kind::drop_edit, 262, 45, 77, 80},
    {3017, kind::drop_edit, 341, 45, 77, 80},
    {-1, kind::static_text, 208, 60, 52, 10, "停止位"},
    {1009, kind::drop_edit, 262, 58, 77, 60},
    {3018, kind::drop_edit, 341, 58, 77, 60},
    {-1, kind::static_text, 208, 73, 52, 10, "校验位"},
    {1010, kind::drop_list, 262, 71, 77, 80},
    {1018, kind::drop_list, 341, 71, 77, 80},
    {-1, kind::static_text, 208, 86, 52, 10, "采样间隔(毫秒)"},
    {1059, kind::edit, 262, 84, 77, 12},
    {3020, kind::edit, 341, 84, 77, 12},
    {-1, kind::static_text, 208, 99, 52, 10, "通讯模式"},
    {PIO_ID_COM1_MODE, kind::drop_list, 262, 97, 77, 100},
    {PIO_ID_COM2_MODE, kind::drop_list, 341, 97, 77, 100},
    {-1, kind::static_text, 208, 112, 52, 10, "TCP端口"},
    {1060, kind::edit, 262, 110, 77, 12},
    {3021, kind::edit, 341, 110, 77, 12},
    {PIO_ID_RTU_TABLE, kind::list_view, 7, 130, 350, 82, "", st::show_sel_always, ui::make<CEditListCtrl>},
    {PIO_ID_RTU_ADD, kind::button, 362, 130, 56, 14, "新加"},
    {PIO_ID_RTU_DELETE, kind::button, 362, 146, 56, 14, "删除"},
    {PIO_ID_CSV_EXPORT, kind::button, 362, 162, 56, 14, "导出CSV"},
    {PIO_ID_CSV_IMPORT, kind::button, 362, 178, 56, 14, "从CSV导入"},
    {PIO_ID_OPEN_FOLDER, kind::button, 362, 194, 56, 14, "打开路径"},
    {-1, kind::static_text, 7, 218, 42, 10, "GSDML名称:"},
    {PIO_ID_NAME_EDIT, kind::edit, 50, 216, 100, 12},
    {PIO_ID_GSDML_BUTTON, kind::button, 155, 215, 70, 14, "生成GSDML文件"},
    {PIO_ID_ESI_BUTTON, kind::button, 228, 215, 70, 14, "生成Ethercat/XML"},
    {PIO_ID_MODBUS_MODULE_CHECK, kind::check_box, 7, 232, 411, 12, "生成GSD的Modbus通道控制模块"},
    {PIO_ID_STATUS, kind::edit, 7, 246, 411, 12, "", st::read_only},
};

const page_column GRID_COLUMNS[] = {{"参数名称", 200}, {"参数数据", 425}, {"说明", 100}};
const page_column RTU_COLUMNS[] = {
    {"序号", 40}, {"允许", 60}, {"COM", 60}, {"站号", 50}, {"MODBUS/RTU命令", 180},
    {"寄存器地址", 80}, {"数量", 50}, {"名称", 100}, {"实时写", 64}, {"PN在线轮询", 80},
};

// The extended styles of the settings pages' tables (grid lines, sub-item
// images, track select, full-row select, flat scroll bars).
constexpr uint32_t TABLE_STYLE = ui::lvx_grid_lines | ui::lvx_subitem_images | ui::lvx_track_select |
                                 ui::lvx_full_row_select | ui::lvx_flat_sb;
// The grid's type is also matched against the cell-changed message's wparam, to tell its edits
// from the RTU table's.
constexpr int GRID_TABLE_TYPE = 12, RTU_TABLE_TYPE = 13;

const edit_list_tables PRESET_LISTS = {device_type_table, mext_type_table, netx_type_table, RTU_FUNCTION_TEXTS};

// A UTF-8 text as a buffer of `chars` UTF-16 units holds it.
std::string cut_chars(std::string_view utf8, size_t chars)
{
    // The buffer holds at most `chars` UTF-16 units. It is shrunk to the count utf8_to_wide
    // returns and then converted back to UTF-8.
    std::u16string wide(chars, u'\0');
    wide.resize(utf8_to_wide(utf8, wide.data(), chars));
    return u16_to_utf8(wide);
}

} // namespace

// The RTU handlers dereference rtu_cmds_, which is created in on_init, so they rely on on_init
// having run.
quar_dev_profi_io::quar_dev_profi_io(main_door& main, config_workspace& ws, profi_io_exports exports)
    : settings_page({.resource_id = 162, .w = 425, .h = 262, .controls = dialog_162}, main, ws),
      exports_(std::move(exports))
{
    set_message_map({
        {ui::event_kind::command, PIO_ID_GSDML_BUTTON, [this] { on_gsdml_button(); }},
        {ui::event_kind::command, PIO_ID_ESI_BUTTON, [this] { on_esi_button(); }},
        {ui::event_kind::command, PIO_ID_RTU_ADD, [this] { rtu_cmds_->add_row(); }},
        {ui::event_kind::command, PIO_ID_RTU_DELETE, [this] { rtu_cmds_->delete_selected(); }},
        {ui::event_kind::command, PIO_ID_OPEN_FOLDER, [this] { open_data_folder(); }},
        {ui::event_kind::command, PIO_ID_CSV_EXPORT, [this] { export_rtu_csv(); }},
        {ui::event_kind::command, PIO_ID_CSV_IMPORT, [this] { import_rtu_csv(); }},
        {ui::event_kind::sel_change, PIO_ID_COM1_MODE, [this] { on_mode_changed(PIO_ID_COM1_MODE); }},
        {ui::event_kind::sel_change, PIO_ID_COM2_MODE, [this] { on_mode_changed(PIO_ID_COM2_MODE); }},
        {ui::event_kind::message, WM_LIST_CELL_CHANGED,
         [this](const ui::msg& e) {
             // Only an edit of the device-type row of the parameter grid resets the device
             // defaults. Cells of the RTU table and other grid rows are ignored.
             if (e.wparam == GRID_TABLE_TYPE && e.row == GRID_ROW_DEVICE_TYPE)
                 on_device_type_changed();
         }},
        {ui::event_kind::context_menu, 0, [this](const ui::msg& e) { on_context_menu(e.x, e.y); }},
    });
    // Each command of the RTU context menu is routed to rtu_cmds_->run with its own id.
    for (int id : ui::menu_command_ids(rtu_context_menu()))
        on(ui::event_kind::command, id, [this, id] { rtu_cmds_->run(id); });
}

quar_dev_profi_io::~quar_dev_profi_io() = default;

CEditListCtrl* quar_dev_profi_io::grid() const { return control_as<CEditListCtrl>(PIO_ID_GRID); }
CEditListCtrl* quar_dev_profi_io::rtu_table() const { return control_as<CEditListCtrl>(PIO_ID_RTU_TABLE); }

void quar_dev_profi_io::on_init()
{
    rtu_cmds_ = std::make_unique<rtu_table_commands>(*rtu_table(), [this](const std::string& s) {
        status_printf("%s", s.c_str());
    });
    CEditListCtrl* g = grid();
    // The column list is copied into page_table's vector, in array order.
    init_page_table({g, GRID_TABLE_TYPE, {std::begin(GRID_COLUMNS), std::end(GRID_COLUMNS)}}, ref(), TABLE_STYLE);
    g->set_table_type(GRID_TABLE_TYPE, PRESET_LISTS);
    grid_build_rows(*g);
    colour_value_column(g);
    CEditListCtrl* t = rtu_table();
    init_page_table({t, RTU_TABLE_TYPE, {std::begin(RTU_COLUMNS), std::end(RTU_COLUMNS)}}, ref(), TABLE_STYLE);
    t->set_table_type(RTU_TABLE_TYPE, PRESET_LISTS);
    program_folder_ = path_utf8(::program_folder());
    // The page starts with the module check box and the ESI button hidden; only the GSDML button
    // is shown.
    show_control(PIO_ID_MODBUS_MODULE_CHECK, false);
    show_control(PIO_ID_ESI_BUTTON, false);
    show_control(PIO_ID_GSDML_BUTTON, true);
    serial_fill_lists(*this);
    serial_show(*this);
}

int quar_dev_profi_io::load_config()
{
    device_config& cfg = workspace()->config;
    // grid_load may change the image (clamped choices, device counts) before the serial and RTU
    // parts read it.
    grid_load(*grid(), cfg);
    serial_load(*this, cfg);
    const std::string_view name = cfg.name();
    // The name is cut at a whole UTF-8 character within PIO_NAME_CHARS.
    set_text(PIO_ID_NAME_EDIT, name.substr(0, utf8_cut_length(name, PIO_NAME_CHARS)));
    load_rtu_table(cfg);
    serial_show(*this);
    return 1;
}

int quar_dev_profi_io::store_config()
{
    // Editors are committed before any text is read, so an open cell edit is part of the store.
    rtu_table()->commit_edits();
    grid()->commit_edits();
    device_config& cfg = workspace()->config;
    grid_store(*grid(), cfg);
    serial_store(*this, cfg);
    store_rtu_table(cfg);
    return 1;
}

void quar_dev_profi_io::close_editors()
{
    grid()->commit();
    rtu_table()->commit();
}

void quar_dev_profi_io::load_rtu_table(device_config& cfg)
{
    // The rows already there are reused and only their texts change: with a
    // full table, deleting and building every row again was most of a load.
    // The table starts as a fresh one would: no open editor, no current
    // cell or selection, scrolled to the top.
    CEditListCtrl* t = rtu_table();
    t->commit();
    t->setCurrentCell(-1, -1);
    t->clearSelection();
    t->scrollToTop();
    // The row count is capped at RTU_ROWS_MAX. For example, with 10 rows shown and a stored count
    // of 4, rows 9 down to 4 are deleted; with a count of 12, two rows are appended.
    const int n = static_cast<int>(std::min<size_t>(cfg_profi_io(cfg).u16(PIO_RTU_COUNT), RTU_ROWS_MAX));
    while (t->row_count() > n)
        t->delete_row(t->row_count() - 1);
    while (t->row_count() < n)
        t->append_row("");
    for (int i = 0; i < n; ++i)
        rtu_table_set_row(*t, i, rtu_record_to_row(cfg_rtu_channel(cfg, static_cast<size_t>(i))));
    // Numbering is redone after the rows change, so the sequence column runs 1..n.
    rtu_number_rows(*t);
}

void quar_dev_profi_io::store_rtu_table(device_config& cfg)
{
    const CEditListCtrl* t = rtu_table();
    // Records past the rows keep their old bytes.
    const int n = std::min(t->row_count(), RTU_ROWS_MAX);
    for (int i = 0; i < n; ++i)
        rtu_row_to_record(rtu_table_row(*t, i), cfg_rtu_channel(cfg, static_cast<size_t>(i)));
    // The stored count is the number of rows written, so an empty table stores 0.
    cfg_profi_io(cfg).set_u16(PIO_RTU_COUNT, static_cast<uint16_t>(n));
}

void quar_dev_profi_io::on_device_type_changed()
{
    CEditListCtrl* g = grid();
    device_config& cfg = workspace()->config;
    const profi_io_section p = cfg_profi_io(cfg);
    // A text not in the device-type list gives whatever option_index returns, cast to one byte. It
    // is written to the image at once, not at the next store.
    const auto code = static_cast<uint8_t>(option_index(device_type_table, g->text(GRID_ROW_DEVICE_TYPE, 1)));
    p.set_u8(PIO_DEVICE_TYPE, code);
    // A new device starts from its defaults: time-out, input filter and
    // every filter list. These reach the image with the next store.
    g->set_text(GRID_ROW_RTU_TIMEOUT, 1, "300");
    g->set_text(GRID_ROW_DI_FILTER, 1, "0");
    const uint8_t zeros[FILTER_CHANNELS] = {};
    const std::string no_filter = filter_text(zeros);
    g->set_text(GRID_ROW_AI_FILTER, 1, no_filter);
    g->set_text(GRID_ROW_TI_FILTER, 1, no_filter);
    for (int r = GRID_ROW_MEXT_FILTERS_FIRST; r <= GRID_ROW_MEXT_FILTERS_LAST; ++r)
        g->set_text(r, 1, no_filter);
    // The I/O counts go straight into the image, so only the count rows are shown again from it;
    // the cells set above stay grid text until the store.
    apply_device_type_io_defaults(p, code);
    for (int r : GRID_COUNT_ROWS)
        grid_show_row(*g, cfg, r);
    serial_show(*this);
}

void quar_dev_profi_io::on_context_menu(int x, int y)
{
    // The popup appears only for a click inside the RTU table's screen rectangle.
    if (screen_rect(PIO_ID_RTU_TABLE).contains(QPoint(x, y)))
        track_popup(rtu_context_menu(), {x, y});
}

int quar_dev_profi_io::status_printf(const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The text is formatted with room for four times the status length, then cut to
    // PIO_STATUS_CHARS UTF-16 units for the edit.
    const std::string text = status_line_vformat(PIO_STATUS_CHARS * 4, fmt, ap);
    va_end(ap);
    set_text(PIO_ID_STATUS, cut_chars(text, PIO_STATUS_CHARS));
    return 1;
}

std::string quar_dev_profi_io::status_text() const { return text(PIO_ID_STATUS); }

std::string quar_dev_profi_io::description_name() const
{
    // Allows one unit more than the name edit's load cut of PIO_NAME_CHARS.
    return cut_chars(text(PIO_ID_NAME_EDIT), PIO_NAME_CHARS + 1);
}

// Only a check state of 1 counts as checked.
bool quar_dev_profi_io::modbus_module_checked() const { return check(PIO_ID_MODBUS_MODULE_CHECK) == 1; }

void quar_dev_profi_io::on_gsdml_button()
{
    // With no callback set, the button does nothing.
    if (exports_.gsdml)
        exports_.gsdml(*this);
}

void quar_dev_profi_io::on_esi_button()
{
    if (exports_.esi)
        exports_.esi(*this);
}
