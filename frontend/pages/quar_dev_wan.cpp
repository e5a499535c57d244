/*
 * Builds dialog 152 with a single grid whose rows come from WAN_ROWS: drop-down rows hold a
 * one-byte choice and address rows a dotted IPv4 value at their image offset. load_config clamps
 * the IP and DNS modes in the image, writes the cell texts and then greys rows. Every cell change
 * stores the whole grid into the image and recomputes the grey rows from the stored bytes, so row
 * enabling follows the image rather than the cells.
 */
#include "frontend/pages/quar_dev_wan.h"

#include "frontend/controls/edit_list_ctrl.h"
#include "config/config_workspace.h"
#include "config/image_fields.h"
#include "config/option_text.h"
#include "frontend/pages/page_text.h"
#include "platform/text/text.h"

namespace {

constexpr ui::control_spec dialog_152[] = {
    {WAN_ID_GRID, ui::kind::list_view, 7, 7, 411, 160, "", ui::style::show_sel_always, ui::make<CEditListCtrl>},
};

// The ten rows: title, image field, option list (drop-down rows) or none
// (address rows, "%d.%d.%d.%d").
struct wan_row {
    const char* title;
    // Byte offset into the device_config image that both load and store use.
    size_t offset;
    const char* const* options;
};
const wan_row WAN_ROWS[] = {
    {"模式", CFG_IP_MODE, IP_MODE_OPTIONS},
    {"地址", CFG_IP_ADDR, nullptr},
    {"掩码", CFG_IP_MASK, nullptr},
    {"网关", CFG_IP_GATEWAY, nullptr},
    {"DNS模式", CFG_DNS_MODE, DNS_MODE_OPTIONS},
    {"域名服务器1", CFG_DNS1, nullptr},
    {"域名服务器2", CFG_DNS2, nullptr},
    {"启用DHCP服务器", CFG_DHCP_SERVER, DHCP_SERVER_OPTIONS},
    {"地址池起始IP地址", CFG_DHCP_POOL_FIRST, nullptr},
    {"地址池结束IP地址", CFG_DHCP_POOL_LAST, nullptr},
};
// Must equal the number of WAN_ROWS entries; every loop indexes WAN_ROWS by it.
constexpr int WAN_ROW_COUNT = 10;

// Which of rows 1..9 are white and editable in each IP mode (bit r = row
// r); the rest are grey and read-only. In mode 2 the pool rows 8 and 9 join
// when the DHCP server (byte 71) is 1. Modes 3 and above edit nothing.
struct row_enabling {
    uint16_t editable;
    uint16_t with_dhcp_server;
};
// Sets bit i for each listed row; rows({1, 2, 3}) gives 0b1110, that is 14.
constexpr uint16_t rows(std::initializer_list<int> r)
{
    uint16_t m = 0;
    for (int i : r)
        m = static_cast<uint16_t>(m | 1u << i);
    return m;
}
// Indexed by IP mode, with mode 3 and above sharing the last entry. Mode 2 with byte 71 at 1 gives
// rows 1-3 and 5-9 editable; row 4 (DNS mode) stays grey.
constexpr row_enabling ROW_ENABLING[] = {
    {0, 0},                                    // 0 DHCP
    {rows({1, 2, 3, 5, 6}), 0},                // 1 StaticIP
    {rows({1, 2, 3, 5, 6, 7}), rows({8, 9})},  // 2
    {0, 0},                                    // 3 and above
};


} // namespace

quar_dev_wan::quar_dev_wan(main_door& main, config_workspace& ws)
    : settings_page({.resource_id = 152, .w = 425, .h = 262, .controls = dialog_152}, main, ws)
{
    set_message_map({
        {ui::event_kind::message, WM_LIST_CELL_CHANGED,
         [this] {
             // Storing comes first so apply_row_enabling reads the new mode and DHCP choice from
             // the image.
             store_config();
             apply_row_enabling();
             grid()->viewport()->update();
         }},
    });
}

CEditListCtrl* quar_dev_wan::grid() const { return control_as<CEditListCtrl>(WAN_ID_GRID); }

void quar_dev_wan::on_init()
{
    CEditListCtrl* g = grid();
    init_page_table({g, 2, {{"参数名称", 200}, {"参数数据", 200}, {"说明", 580}}}, ref(), PAGE_TABLE_STYLE);
    for (int r = 0; r < WAN_ROW_COUNT; ++r) {
        g->append_row(WAN_ROWS[r].title);
        if (WAN_ROWS[r].options)
            g->set_option_list(r, WAN_ROWS[r].options);
    }
    colour_value_column(g);
}

int quar_dev_wan::load_config()
{
    device_config& cfg = workspace()->config;
    // Out-of-range choices are put back in the image itself first.
    if (cfg.u8(CFG_IP_MODE) > 3)
        cfg.set_u8(CFG_IP_MODE, 0);
    if (cfg.u8(CFG_DNS_MODE) > 1)
        cfg.set_u8(CFG_DNS_MODE, 0);
    CEditListCtrl* g = grid();
    for (int r = 0; r < WAN_ROW_COUNT; ++r) {
        const wan_row& row = WAN_ROWS[r];
        if (row.options) {
            g->set_text(r, 1, option_text(row.options, cfg.u8(row.offset)));
        } else {
            // The four address bytes are printed in image order.
            const auto a = cfg.ipv4(row.offset);
            g->set_text(r, 1, c_format("%d.%d.%d.%d", a[0], a[1], a[2], a[3]));
        }
    }
    apply_row_enabling();
    return 1;
}

int quar_dev_wan::store_config()
{
    CEditListCtrl* g = grid();
    // Commits an open editor first, so its text is included in what is stored.
    g->commit_edits();
    device_config& cfg = workspace()->config;
    for (int r = 0; r < WAN_ROW_COUNT; ++r)
        field_store(image_rule_at(WAN_ROWS[r].offset), g->text(r, 1), cfg.data() + WAN_ROWS[r].offset);
    return 1;
}

void quar_dev_wan::close_editors()
{
    grid()->commit();
}

void quar_dev_wan::apply_row_enabling()
{
    const device_config& cfg = workspace()->config;
    const uint8_t mode = cfg.u8(CFG_IP_MODE);
    const row_enabling& e = ROW_ENABLING[mode < 3 ? mode : 3];
    uint16_t editable = e.editable;
    if (cfg.u8(CFG_DHCP_SERVER) == 1)
        editable = static_cast<uint16_t>(editable | e.with_dhcp_server);
    CEditListCtrl* g = grid();
    // Row 0 (the mode drop-down) is never recoloured and keeps the state on_init gave it.
    for (int r = 1; r < WAN_ROW_COUNT; ++r) {
        const bool on = (editable >> r) & 1u;
        g->set_row_colour(r, on ? WAN_ROW_WHITE : WAN_ROW_GREY);
        g->set_row_editable(r, on);
    }
}
