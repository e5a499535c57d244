// Reboot and change password: the two device commands that run on the
// user-interface thread (they block it while they wait, as the tool always
// did; the login step's dialog is then shown at once on this thread).
#include "frontend/device/device_ops.h"

#include "frontend/controls/edit_list_ctrl.h"
#include "frontend/device/device_request.h"
#include "frontend/main/device_selection.h"
#include "frontend/device/password_text.h"
#include "frontend/main/rovd_route_main.h"
#include "link/link_timeouts.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "link/remote_conn.h"
#include "platform/net/net.h"

namespace {

constexpr const char* TEXT_REBOOT_NO_DEVICE = "先选择重新启动的设备";
constexpr const char* TEXT_REBOOT_SEND_FAILED = "重新启动命令发送失败";
constexpr const char* TEXT_REBOOT_OK = "重新启动成功";
constexpr const char* TEXT_REBOOT_FAILED = "重新启动失败";
constexpr int REBOOT_SECONDS = 8;

constexpr const char* TEXT_PW_CANCELLED = "取消密码更新";
constexpr const char* TEXT_PW_WAIT = "...";
constexpr const char* TEXT_PW_NO_ROW = "没有选择设备";
constexpr const char* TEXT_PW_NO_ADDRESS = "Update Password Address info Error";
constexpr const char* TEXT_PW_BAD_ADDRESS = "更新密码IP地址错误";
constexpr const char* TEXT_PW_CONNECT_FAILED = "更新密码TCP连接错误";
constexpr const char* TEXT_PW_FAILED = "更新密码失败";
constexpr const char* TEXT_PW_REFUSED = "更新密码,密码错误";
constexpr const char* TEXT_PW_OK = "更新密码成功";
constexpr int PW_CONNECT_SECONDS = 128;
constexpr size_t CELL_CHARS = 32;

// For a Remote row the passwords may only go to the host the tool holds the
// kept connection with: its address in the row came from the device itself.
bool remote_row_address_ok(rovd_route_main& dlg, CEditListCtrl& l, int row, uint32_t addr)
{
    mac_address mac{};
    if (!parse_mac_text(view_text_cut(l.text(row, VIEW_COL_MAC), CELL_CHARS), &mac))
        return false;
    std::optional<device_record> rec = find_device_record(DEVICE_MODE_REMOTE, mac, *dlg.search().devices);
    uint32_t peer = 0;
    return rec && rec->conn && !rec->conn->closed() && rec->conn->peer_ipv4(&peer) && peer == addr;
}

} // namespace

int reboot_device(rovd_route_main& dlg)
{
    std::optional<device_record> dev = get_selected_device(dlg);
    if (!dev) {
        dlg.status_set(TEXT_REBOOT_NO_DEVICE);
        return -1;
    }
    const link_running running{1};
    uint8_t buf[LINK_CAP_RESTART_REBOOT] = {};
    link_put_u32(buf, LINK_CMD_RESTART);
    size_t len = 0;
    if (device_request(*dev, &dlg, buf, LINK_CODE_SIZE, sizeof buf, LINK_RSP_RESTART, REBOOT_SECONDS, &running,
                       &len) < 0) {
        dlg.status_set(TEXT_REBOOT_SEND_FAILED);
        return -1;
    }
    // A reply without its data byte is no success.
    const bool ok = len >= 1 && buf[0] == 1;
    dlg.status_set(ok ? TEXT_REBOOT_OK : TEXT_REBOOT_FAILED);
    return ok ? 1 : -1;
}

int on_change_password(rovd_route_main& dlg)
{
    quar_pass_adj_dlg& d = dlg.pass_adj_dlg();
    if (d.run_modal() != ui::id_ok) {
        d.wipe();
        dlg.status_set(TEXT_PW_CANCELLED);
        return -1;
    }
    dlg.status_set(TEXT_PW_WAIT);
    uint8_t data[PASSWORD_CHANGE_DATA_SIZE] = {};
    d.fill_payload(data);
    d.wipe();

    const char* result = nullptr;
    CEditListCtrl* l = dlg.device_list_ctrl();
    const int row = l ? l->first_selected() : -1;
    uint32_t addr = 0;
    if (row < 0) {
        result = TEXT_PW_NO_ROW;
    } else {
        const std::string ip = view_text_cut(l->text(row, VIEW_COL_ADDRESS), CELL_CHARS);
        if (ip.empty())
            result = TEXT_PW_NO_ADDRESS;
        else if (!parse_ipv4_strict(ip.c_str(), &addr))
            result = TEXT_PW_BAD_ADDRESS;
        else if (l->text(row, VIEW_COL_MODE) == "Remote" && !remote_row_address_ok(dlg, *l, row, addr))
            result = TEXT_PW_BAD_ADDRESS;
    }
    if (!result) {
        // Always a fresh connection to the row's address, also for a Remote
        // device: the device checks the old password inside the request.
        std::unique_ptr<local_link_conn> conn = local_link_conn::connect(make_ipv4(addr, LINK_PORT), PW_CONNECT_SECONDS);
        if (!conn) {
            result = TEXT_PW_CONNECT_FAILED;
        } else {
            const link_running running{1};
            const int r = proto_change_password(*conn, &running, data);
            conn->close();
            result = r == 1 ? TEXT_PW_OK : (r == 0 ? TEXT_PW_REFUSED : TEXT_PW_FAILED);
        }
    }
    wipe_bytes(data, sizeof data);
    dlg.status_set(result);
    return result == TEXT_PW_OK ? 1 : -1;
}
