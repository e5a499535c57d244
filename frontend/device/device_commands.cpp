// Reboot and change password: the two device commands that run on the
// user-interface thread (they block it while they wait, as the tool always
// did; the login step's dialog is then shown at once on this thread).
#include "frontend/device/device_ops.h"

#include "frontend/device/quar_pass_adj_dlg.h"
#include "frontend/door/main_door.h"
#include "link/remote_conn.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#include "ops/image_ops.h"
#include "ops/password_text.h"
#include "platform/text/text.h"

namespace {

constexpr const char* TEXT_REBOOT_NO_DEVICE = "先选择重新启动的设备";

constexpr const char* TEXT_PW_CANCELLED = "取消密码更新";
constexpr const char* TEXT_PW_WAIT = "...";
constexpr const char* TEXT_PW_NO_ROW = "没有选择设备";
constexpr size_t ROW_CELL_CHARS = 32;

// For a Remote row the passwords may only go to the host the tool holds the
// kept connection with: its address in the row came from the device itself.
bool remote_row_address_ok(main_door& dlg, const device_row& row, uint32_t addr)
{
    mac_address mac{};
    if (!parse_mac_text(view_text_cut(row.mac, ROW_CELL_CHARS), &mac))
        return false;
    std::optional<device_record> rec = dlg.find_device(DEVICE_MODE_REMOTE, mac);
    uint32_t peer = 0;
    return rec && rec->conn && !rec->conn->closed() && rec->conn->peer_ipv4(&peer) && peer == addr;
}

} // namespace

int reboot_device(main_door& dlg)
{
    std::optional<device_record> dev = dlg.selected_device();
    if (!dev) {
        dlg.status_set(TEXT_REBOOT_NO_DEVICE);
        return -1;
    }
    const link_running running{1};
    const op_result r = reboot(*dev, &dlg.login(), &running, dlg.link_settings());
    dlg.status_set(r.status);
    return r.ok ? 1 : -1;
}

int on_change_password(main_door& dlg, quar_pass_adj_dlg& d)
{
    if (d.run_modal() != ui::id_ok) {
        d.wipe();
        dlg.status_set(TEXT_PW_CANCELLED);
        return -1;
    }
    dlg.status_set(TEXT_PW_WAIT);
    uint8_t data[PASSWORD_CHANGE_DATA_SIZE] = {};
    d.fill_payload(data);
    d.wipe();

    const std::vector<device_row> rows = dlg.selected_rows();
    const char* refused = nullptr;
    uint32_t addr = 0;
    if (rows.empty()) {
        refused = TEXT_PW_NO_ROW;
    } else {
        refused = password_target(view_text_cut(rows.front().address, ROW_CELL_CHARS), &addr);
        if (!refused && rows.front().mode == "Remote" && !remote_row_address_ok(dlg, rows.front(), addr))
            refused = OPS_TEXT_PW_BAD_ADDRESS;
    }
    if (refused) {
        wipe_bytes(data, sizeof data);
        dlg.status_set(refused);
        return -1;
    }
    // Always a fresh connection to the row's address, also for a Remote
    // device: the device checks the old password inside the request.
    const link_running running{1};
    const op_result r = change_password(addr, data, LINK_PORT, OPS_PASSWORD_CONNECT_SECONDS, &running,
                                         dlg.link_settings());
    dlg.status_set(r.status);
    return r.ok ? 1 : -1;
}
