/*
 * Reads the main dialog's device list for the operations. The selected row's MAC and mode cells
 * look up a device record, and the returned copy gets the row's strictly parsed address. The
 * second routine finds or appends the row whose name cell equals a given name, then writes that
 * name into it. Both go through the dialog's list control.
 */
#include "frontend/main/device_selection.h"

#include <string>

#include "frontend/controls/edit_list_ctrl.h"
#include "frontend/main/device_rows.h"
#include "frontend/main/rovd_route_main.h"
#include "link/search_view.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

constexpr size_t VIEW_CELL_CHARS = 32;   // the MAC and address cells are read into 32 characters
constexpr size_t NAME_COMPARE_CHARS = 127;
constexpr size_t NAME_CELL_CHARS = 32;   // at most 31 characters are written

} // namespace

std::optional<device_record> get_selected_device(rovd_route_main& dlg)
{
    CEditListCtrl* l = dlg.device_list_ctrl();
    if (!l)
        return std::nullopt;
    // A negative row means nothing is selected; with several rows selected, only the first counts.
    const int row = l->first_selected();
    if (row < 0)
        return std::nullopt;
    mac_address mac{};
    const std::string mac_cell = view_text_cut(l->text(row, VIEW_COL_MAC), VIEW_CELL_CHARS);
    if (mac_cell.empty() || !parse_mac_text(mac_cell, &mac))
        return std::nullopt;
    // Any mode text other than exactly "Remote", including an empty or edited cell, counts as
    // Local.
    const int32_t mode = l->text(row, VIEW_COL_MODE) == DEVICE_MODE_TEXT_REMOTE ? DEVICE_MODE_REMOTE : DEVICE_MODE_LOCAL;
    std::optional<device_record> rec = find_device_record(mode, mac, *dlg.search().devices);
    if (!rec)
        return std::nullopt;
    // A lenient read ("1.2.3.300", "1.2.3.4x") would aim the operation, and
    // its password, at some other host: only a plain dotted quad counts.
    const std::string ip_cell = view_text_cut(l->text(row, VIEW_COL_ADDRESS), VIEW_CELL_CHARS);
    uint32_t addr = 0;
    if (ip_cell.empty() || !parse_ipv4_strict(ip_cell.c_str(), &addr))
        return std::nullopt;
    // MAC and mode come from the stored record, but the address is replaced by the cell's. An
    // address edited in the list is therefore the one the operation uses.
    rec->info.set_ipv4(addr);
    return rec;
}

int show_config_name_in_list(std::string_view utf8_name, rovd_route_main& dlg)
{
    CEditListCtrl* l = dlg.device_list_ctrl();
    const std::string name = view_text_cut(utf8_name, NAME_COMPARE_CHARS);
    int row = -1;
    for (int r = 0; r < l->row_count() && row < 0; ++r)
        if (l->text(r, VIEW_COL_NAME) == name)
            row = r;
    if (row < 0)
        row = l->append_row("");
    // The lookup above compares the name cut to 127 characters; the cell is written with it cut to
    // 32.
    l->set_text(row, VIEW_COL_NAME, view_text_cut(utf8_name, NAME_CELL_CHARS));
    return 1;
}
