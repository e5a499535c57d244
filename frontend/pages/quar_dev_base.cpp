/*
 * Runs the basic-settings tab: a parameter grid for the device name and PROFINET port, a table of
 * host MAC addresses to filter, and a table of per-port bandwidth limits. on_init builds the three
 * tables and the grid's rows once. load_config copies the configuration image into them, and
 * store_config commits any open cell editor and then parses their texts back. The add and delete
 * buttons change only the MAC table; its rows reach the image with the next store, which also sets
 * the image's filter count to the row count.
 */
#include "frontend/pages/quar_dev_base.h"

#include <algorithm>
#include <functional>
#include <string>

#include "frontend/controls/edit_list_ctrl.h"
#include "config/config_workspace.h"
#include "config/image_fields.h"
#include "config/option_text.h"
#include "link/search_view.h"
#include "frontend/pages/page_text.h"
#include "link/discovery.h"
#include "platform/text/text.h"

namespace {

constexpr ui::control_spec dialog_151[] = {
    {BASE_ID_GRID, ui::kind::list_view, 7, 7, 411, 62, "", ui::style::show_sel_always, ui::make<CEditListCtrl>},
    {1145, ui::kind::static_text, 7, 75, 300, 10, "主机MAC地址过滤表，丢弃并不转发该列表的设备网络数据包"},
    {BASE_ID_MAC_TABLE, ui::kind::list_view, 7, 87, 330, 86, "", ui::style::show_sel_always,
     ui::make<CEditListCtrl>},
    {BASE_ID_MAC_ADD, ui::kind::button, 345, 87, 55, 14, "新加"},
    {BASE_ID_MAC_DELETE, ui::kind::button, 345, 105, 55, 14, "删除"},
    {BASE_ID_MESSAGE, ui::kind::static_text, 7, 176, 330, 10, ""},
    {1147, ui::kind::static_text, 7, 190, 300, 10, "X1P/1/2/3端口带宽限制，0表示不限制"},
    {BASE_ID_BANDWIDTH, ui::kind::list_view, 7, 202, 270, 56, "", ui::style::show_sel_always,
     ui::make<CEditListCtrl>},
};

constexpr const char* GRID_ROW_TITLES[] = {"设备名称", "PROFINET网口", ""};
constexpr const char* const ROW2_OPTIONS[] = {"X1P3", "LAN1", ""};

// Taken from the count's own rule, so load, store and the add button all share one limit.
constexpr int MAC_ROWS_MAX = static_cast<int>(MAC_FILTER_COUNT_RULE.max);
constexpr const char* MAC_DROP = "丢弃";
constexpr const char* MAC_EMPTY = "00:00:00:00:00:00";
constexpr size_t BASE_NAME_CHARS = 32; // the name cell shows and stores at most 31 characters


} // namespace

quar_dev_base::quar_dev_base(main_door& main, config_workspace& ws)
    : settings_page({.resource_id = 151, .w = 425, .h = 262, .controls = dialog_151}, main, ws)
{
    set_message_map({
        {ui::event_kind::command, BASE_ID_MAC_ADD, [this] { on_add_mac(); }},
        {ui::event_kind::command, BASE_ID_MAC_DELETE, [this] { on_delete_mac(); }},
    });
}

CEditListCtrl* quar_dev_base::grid() const { return control_as<CEditListCtrl>(BASE_ID_GRID); }
CEditListCtrl* quar_dev_base::mac_table() const { return control_as<CEditListCtrl>(BASE_ID_MAC_TABLE); }
CEditListCtrl* quar_dev_base::bandwidth_table() const { return control_as<CEditListCtrl>(BASE_ID_BANDWIDTH); }

void quar_dev_base::on_init()
{
    const page_table tables[] = {
        {grid(), 1, {{"参数名称", 120}, {"参数数据", 180}, {"说明", 580}}},
        {mac_table(), 17, {{"序号", 50}, {"过滤设备MAC地址", 190}, {"操作", 80}}},
        {bandwidth_table(), 18, {{"端口", 60}, {"输入带宽Mbps", 100}, {"输出带宽Mbps", 100}}},
    };
    for (const page_table& t : tables)
        init_page_table(t, ref(), PAGE_TABLE_STYLE);
    CEditListCtrl* g = grid();
    for (const char* title : GRID_ROW_TITLES)
        g->append_row(title);
    g->set_option_list(1, BASE_PORT_OPTIONS);
    g->set_option_list(2, ROW2_OPTIONS);
    colour_value_column(g);
    set_text(BASE_ID_MESSAGE, "");
}

int quar_dev_base::load_config()
{
    device_config& cfg = workspace()->config;
    CEditListCtrl* g = grid();
    g->set_text(0, 1, view_text_cut(cfg.name(), BASE_NAME_CHARS));
    // A port byte above 1 is reset to 0 in the image itself, so the shown text always names an
    // entry. For example, 5 becomes 0.
    if (cfg.u8(CFG_PN_PORT) > 1)
        cfg.set_u8(CFG_PN_PORT, 0);
    g->set_text(1, 1, option_text(BASE_PORT_OPTIONS, cfg.u8(CFG_PN_PORT)));

    CEditListCtrl* macs = mac_table();
    macs->delete_all_rows();
    // A count byte above the limit shows only MAC_ROWS_MAX rows.
    const int count = std::min<int>(cfg.u8(CFG_MAC_FILTER_COUNT), MAC_ROWS_MAX);
    for (int k = 0; k < count; ++k) {
        const int row = macs->append_row(c_format("%d", k + 1));
        mac_address mac{};
        // Record k starts CFG_MAC_FILTER_STRIDE * k bytes past the table, and mac.size() bytes are
        // copied from there.
        std::copy_n(cfg.data() + CFG_MAC_FILTER + CFG_MAC_FILTER_STRIDE * k, mac.size(), mac.begin());
        macs->set_text(row, 1, mac_text(mac));
        macs->set_text(row, 2, MAC_DROP);
    }

    // The three port rows are made anew, so a second load shows three rows.
    CEditListCtrl* bw = bandwidth_table();
    bw->delete_all_rows();
    for (size_t i = 0; i < CFG_BW_PORTS; ++i) {
        const int row = bw->append_row(c_format("X1P%zu", i + 1));
        bw->set_text(row, 1, c_format("%d", cfg.u8(CFG_BW_IN + i)));
        bw->set_text(row, 2, c_format("%d", cfg.u8(CFG_BW_OUT + i)));
    }
    return 1;
}

int quar_dev_base::store_config()
{
    // An edit still open in any of the three tables is part of the store.
    for (CEditListCtrl* t : {grid(), mac_table(), bandwidth_table()})
        t->commit_edits();
    device_config& cfg = workspace()->config;
    CEditListCtrl* g = grid();

    field_store(image_rule_at(CFG_NAME), g->text(0, 1), cfg.data() + CFG_NAME);
    field_store(image_rule_at(CFG_PN_PORT), g->text(1, 1), cfg.data() + CFG_PN_PORT);
    // Every store clears this byte, whatever the tables hold.
    cfg.set_u8(CFG_FLAG_401, 0);

    CEditListCtrl* macs = mac_table();
    // Rows past the limit are not stored.
    const int rows = std::min(macs->row_count(), MAC_ROWS_MAX);
    for (int k = 0; k < rows; ++k) {
        // Parsed into a whole address first: a field is never written past
        // its own six bytes, and an unreadable text leaves them as they were.
        const size_t at = CFG_MAC_FILTER + CFG_MAC_FILTER_STRIDE * k;
        field_store(image_rule_at(at), macs->text(k, 1), cfg.data() + at);
    }
    // The count is written after the loop and is 0 when the table is empty.
    cfg.set_u8(CFG_MAC_FILTER_COUNT, static_cast<uint8_t>(rows));

    CEditListCtrl* bw = bandwidth_table();
    for (size_t i = 0; i < CFG_BW_PORTS; ++i) {
        // Table row i is port i, with its input limit in column 1 and its output limit in column
        // 2.
        field_store(image_rule_at(CFG_BW_IN + i), bw->text(static_cast<int>(i), 1), cfg.data() + CFG_BW_IN + i);
        field_store(image_rule_at(CFG_BW_OUT + i), bw->text(static_cast<int>(i), 2), cfg.data() + CFG_BW_OUT + i);
    }
    return 1;
}

void quar_dev_base::close_editors()
{
    for (CEditListCtrl* t : {grid(), mac_table(), bandwidth_table()})
        t->commit();
}

void quar_dev_base::on_add_mac()
{
    CEditListCtrl* macs = mac_table();
    const int rows = macs->row_count();
    // One more row is one more in the image's count: the count's rule says
    // whether it may be, and why not.
    const field_verdict more = field_accept(MAC_FILTER_COUNT_RULE, c_format("%d", rows + 1));
    if (!more.ok) {
        set_text(BASE_ID_MESSAGE, more.reason);
        return;
    }
    // A new row starts as a copy of the last address, or as all zeros when the table is empty.
    const std::string copy = rows > 0 ? macs->text(rows - 1, 1) : MAC_EMPTY;
    const int row = macs->append_row("");
    macs->set_text(row, 1, copy);
    macs->set_text(row, 2, MAC_DROP);
    renumber_mac_rows();
}

void quar_dev_base::on_delete_mac()
{
    CEditListCtrl* macs = mac_table();
    std::vector<int> sel = macs->selected_rows();
    // Deleting from the highest index down keeps the lower indices valid. With rows 1 and 3
    // selected, deleting 1 first would shift row 3 to 2, and the wrong row would go.
    std::sort(sel.begin(), sel.end(), std::greater<int>());
    for (int r : sel)
        macs->delete_row(r);
    renumber_mac_rows();
}

// Column 0 holds each row's 1-based position, so it is rewritten after every add or delete.
void quar_dev_base::renumber_mac_rows()
{
    CEditListCtrl* macs = mac_table();
    for (int r = 0; r < macs->row_count(); ++r)
        macs->set_text(r, 0, c_format("%d", r + 1));
}
