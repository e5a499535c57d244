// The login step through the password dialog, closing the main dialog while
// a worker waits on it, and the two commands of the user-interface thread:
// reboot and change password, with their reply and address tables.
#include "frontend/device/device_ops.h"
#include "frontend/device/quar_pass_adj_dlg.h"
#include "frontend/device/quar_pass_in_dlg.h"
#include "link/remote_conn.h"
#include "tests/frontend/sim_device_fixture.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"

namespace fetest {
namespace {

using DeviceLogin = sim_device_test;
using sim::bytes;

// Menu command identifiers passed to send_command on the main dialog.
constexpr int CMD_READ_LIST_MENU = 32775, CMD_REBOOT_MAIN_MENU = 32793, CMD_CHANGE_PASSWORD = 32808;

// Builds the 32-byte field a password is expected to arrive in: the text followed by zeros. For
// example, "s3cret" gives 6 bytes and 26 zero bytes. Callers cut texts to 31 bytes, which always
// leaves at least one zero.
bytes field32(const std::string& text)
{
    bytes f(32, 0);
    std::copy(text.begin(), text.end(), f.begin());
    return f;
}

// The dialog double: types the password and presses OK, or cancels.
std::function<int(ui::dialog&)> answer_password(const std::string& pw, bool ok = true)
{
    // The password and choice are captured by value because the lambda runs later, inside the
    // modal loop. The password is typed even before a cancel, so the test can check that the
    // dialog is emptied afterwards.
    return [pw, ok](ui::dialog& d) {
        ui::test_driver t(d);
        t.set_text(PASS_IN_ID_EDIT, pw);
        if (!ok)
            return ui::id_cancel;
        // OK is clicked before id_ok is returned, so the dialog's own OK handling runs as it would
        // for a user.
        t.click(ui::id_ok);
        return ui::id_ok;
    };
}

TEST_F(DeviceLogin, PasswordFromTheDialogReachesTheDeviceAsItsField)
{
    // A password and a valid image are set so that a correct login can go on to a full read ending
    // in the success text.
    dev_.edit([](sim::device_state& s) {
        s.password = "s3cret";
        s.image = valid_image("after-login");
    });
    struct login_case {
        const char* what;
        std::string typed;
        bool ok;
        // The command codes the device received during this case, in order. Accepted receives
        // three, refused stops after two, and cancelled stops after one.
        std::vector<uint32_t> codes; // what the device received
        const char* text;
    };
    const login_case cases[] = {
        {"accepted", "s3cret", true, {16, 17, 6}, "读取OK"},
        {"refused", "wrong", true, {16, 17}, "读取设备配置错误"},
        {"cancelled", "s3cret", false, {16}, "读取设备配置错误"},
    };
    for (const login_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture keeps one log across all cases, so each case notes the counts first and
        // checks only what it added.
        const size_t before = commands().size();
        const size_t fields_before = dev_.snapshot().login_fields.size();
        fake_.on_modal = answer_password(c.typed, c.ok);
        // The read starts on the worker, and wait_idle then blocks until it ends, so status and
        // codes are final for the case.
        ASSERT_TRUE(dlg().send_command(CMD_READ_LIST_MENU));
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(status(), c.text);
        std::vector<uint32_t> got = codes();
        // Codes from earlier cases are dropped using the command count taken before this case.
        got.erase(got.begin(), got.begin() + static_cast<long>(before));
        EXPECT_EQ(got, c.codes);
        const auto fields = dev_.snapshot().login_fields;
        // When OK was pressed, exactly one login field arrives and it holds the typed text even if
        // that text was wrong. A cancel sends no field.
        if (c.ok) {
            ASSERT_EQ(fields.size(), fields_before + 1);
            EXPECT_EQ(fields.back(), field32(c.typed));
        } else {
            EXPECT_EQ(fields.size(), fields_before);
        }
        // Nothing of the password stays in the dialog.
        EXPECT_TRUE(dlg().pass_in_dlg().empty());
        EXPECT_EQ(dlg().pass_in_dlg().text(PASS_IN_ID_EDIT), "");
    }
    // The password dialog ran once per case, and the same value was recorded each time.
    EXPECT_EQ(fake_.modal_runs, (std::vector<int>{146, 146, 146}));
    EXPECT_EQ(dlg().pass_in_dlg().caption(), "输入密码");
    EXPECT_EQ(dlg().pass_in_dlg().text(PASS_IN_ID_LABEL), "密码:");
    EXPECT_EQ(dlg().pass_in_dlg().text(ui::id_ok), "确认");
    EXPECT_EQ(dlg().pass_in_dlg().text(ui::id_cancel), "取消");
}

TEST_F(DeviceLogin, ClosingWhileTheWorkerWaitsOnThePasswordStopsAndJoinsIt)
{
    dev_.edit([](sim::device_state& s) { s.password = "s3cret"; });
    bool hidden_by_close = false;
    // on_close is called from inside the modal run, while the worker is still blocked waiting for
    // the password answer.
    fake_.on_modal = [&](ui::dialog& d) {
        ui::test_driver t(d);
        t.set_text(PASS_IN_ID_EDIT, "s3cret");
        // The user closes the main window while the password dialog is up.
        dlg().on_close();
        // The close must hide the open password dialog.
        hidden_by_close = !d.isVisible();
        // When on_close returns, the worker must already be joined. It cannot still be running
        // behind the closed window.
        EXPECT_FALSE(device_op_busy(dlg())) << "joined before the close went on";
        t.click(ui::id_ok);
        return ui::id_ok; // too late: nobody waits for it any more
    };
    ASSERT_TRUE(dlg().send_command(CMD_READ_LIST_MENU));
    // The test first waits until the dialog has really run, then pumps 50 more times so that any
    // late send from the worker would show up.
    ASSERT_TRUE(pump_until([&] { return !fake_.modal_runs.empty(); }));
    drv().pump(50);
    EXPECT_TRUE(hidden_by_close);
    EXPECT_FALSE(device_op_busy(dlg()));
    EXPECT_TRUE(dev_.snapshot().login_fields.empty()) << "the password was not sent";
    // Only the first code reached the device, and the typed password never left the client.
    EXPECT_EQ(codes(), (std::vector<uint32_t>{16}));
    EXPECT_TRUE(dlg().pass_in_dlg().empty());
}

// Reboot runs on the user-interface thread, so each status is final as soon as send_command
// returns, without waiting.
TEST_F(DeviceLogin, RebootReplies)
{
    struct reboot_case {
        const char* what;
        std::optional<bytes> reply;
        bool close;
        const char* text;
    };
    const reboot_case cases[] = {
        {"01", std::nullopt, false, "重新启动成功"},
        {"00", bytes{0}, false, "重新启动失败"},
        {"02", bytes{2}, false, "重新启动失败"},
        {"no data byte", bytes{}, false, "重新启动失败"},
        {"connection closed", std::nullopt, true, "重新启动命令发送失败"},
    };
    for (const reboot_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault acts on code 11 only. With no reply set, the device's normal answer is used,
        // and the first case counts that answer as success.
        sim::fault f;
        f.on_code = 11;
        f.reply = c.reply;
        f.close = c.close;
        port_.faults().add(f);
        // Clearing the status means a text left over from the previous case cannot pass for this
        // one.
        dlg().set_text(MAIN_ID_STATUS, "");
        ASSERT_TRUE(dlg().send_command(CMD_REBOOT_MAIN_MENU));
        EXPECT_EQ(status(), c.text); // on the user-interface thread: done when the command returns
        // The reboot code reaches the device in every case, including the failing ones.
        EXPECT_EQ(codes().back(), 11u);
    }
    // With no row selected, the command only asks for a selection, and the command count stays the
    // same.
    drv().select_rows(MAIN_ID_DEVICE_LIST, {});
    const size_t sent = commands().size();
    ASSERT_TRUE(dlg().send_command(CMD_REBOOT_MAIN_MENU));
    EXPECT_EQ(status(), "先选择重新启动的设备");
    EXPECT_EQ(commands().size(), sent);
}

// The change-password dialog double: old, new, new again.
std::function<int(ui::dialog&)> answer_change(const std::string& old_pw, const std::string& new_pw,
                                              const std::string& again, bool ok = true)
{
    // All arguments are copied into the lambda because it runs later, inside the modal loop.
    return [=](ui::dialog& d) {
        ui::test_driver t(d);
        t.set_text(PASS_ADJ_ID_OLD, old_pw);
        t.set_text(PASS_ADJ_ID_NEW, new_pw);
        t.set_text(PASS_ADJ_ID_AGAIN, again);
        if (!ok)
            return ui::id_cancel;
        t.click(ui::id_ok);
        return ui::id_ok;
    };
}

TEST_F(DeviceLogin, ChangePasswordRepliesAndAddressRules)
{
    const std::string dev_ip = ipv4_text(device_addr());
    const std::string nobody = ipv4_text(test_address("nobody-listens"));
    const std::string dev_ip_x = dev_ip + "x";
    const std::string long_pw(40, 'L'); // cut to 31 bytes
    struct change_case {
        const char* what;
        std::string old_pw, new_pw, again;
        bool ok;
        const char* address; // the row's IP cell; null: no row selected
        std::optional<bytes> reply;
        const char* text;
        bool sent;
    };
    // The address is checked locally: cancel, no row, a malformed address and an unreachable host
    // all send nothing. A wrong old password or new passwords that differ are still sent, and the
    // device refuses them.
    const change_case cases[] = {
        {"cancelled", "old", "new", "new", false, dev_ip.c_str(), std::nullopt, "取消密码更新", false},
        {"no row", "old", "new", "new", true, nullptr, std::nullopt, "没有选择设备", false},
        {"empty address", "old", "new", "new", true, "", std::nullopt, "Update Password Address info Error", false},
        {"three octets", "old", "new", "new", true, "127.0.0", std::nullopt, "更新密码IP地址错误", false},
        {"octet over 255", "old", "new", "new", true, "127.0.0.300", std::nullopt, "更新密码IP地址错误", false},
        {"trailing text", "old", "new", "new", true, dev_ip_x.c_str(), std::nullopt, "更新密码IP地址错误",
         false},
        {"nobody listens", "old", "new", "new", true, nobody.c_str(), std::nullopt, "更新密码TCP连接错误", false},
        {"wrong old password", "bad", "new", "new", true, dev_ip.c_str(), std::nullopt, "更新密码,密码错误", true},
        {"new passwords differ", "old", "new", "other", true, dev_ip.c_str(), std::nullopt, "更新密码,密码错误",
         true},
        {"reply without data", "old", "new", "new", true, dev_ip.c_str(), bytes{}, "更新密码失败", true},
        {"changed", "old", long_pw, long_pw, true, dev_ip.c_str(), std::nullopt, "更新密码成功", true},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(c.what);
        dev_.edit([](sim::device_state& s) {
            s.password = "old";
            s.password_changes.clear();
        });
        if (c.reply) {
            sim::fault f;
            f.on_code = 15;
            f.reply = c.reply;
            port_.faults().add(f);
        }
        // The address is taken from the row's IP cell, so each case writes its text there before
        // selecting the row.
        if (c.address) {
            devices_ctrl()->set_text(row_, VIEW_COL_ADDRESS, c.address);
            select_row(row_);
        } else {
            drv().select_rows(MAIN_ID_DEVICE_LIST, {});
        }
        fake_.on_modal = answer_change(c.old_pw, c.new_pw, c.again, c.ok);
        ASSERT_TRUE(dlg().send_command(CMD_CHANGE_PASSWORD));
        EXPECT_EQ(status(), c.text);
        const auto changes = dev_.snapshot().password_changes;
        if (c.sent) {
            ASSERT_EQ(changes.size(), 1u);
            // The payload is three 32-byte fields in the order old, new, again, each cut to 31
            // bytes. With long_pw, each field is 31 'L' bytes and one zero, 96 bytes in all.
            const bytes expect = sim::concat({field32(c.old_pw.substr(0, 31)), field32(c.new_pw.substr(0, 31)),
                                              field32(c.again.substr(0, 31))});
            EXPECT_EQ(changes[0], expect);
        } else {
            EXPECT_TRUE(changes.empty());
        }
        // The change dialog is emptied after every outcome, including cancel and the address
        // errors.
        EXPECT_TRUE(dlg().pass_adj_dlg().empty());
        for (int id : {PASS_ADJ_ID_OLD, PASS_ADJ_ID_NEW, PASS_ADJ_ID_AGAIN})
            EXPECT_EQ(dlg().pass_adj_dlg().text(id), "");
    }
    EXPECT_EQ(dev_.snapshot().password, long_pw.substr(0, 31));
    // Every change went on a connection of its own, with no login query.
    for (uint32_t code : codes())
        EXPECT_EQ(code, 15u);
    EXPECT_EQ(dlg().pass_adj_dlg().caption(), "更改密码");
    EXPECT_EQ(dlg().pass_adj_dlg().text(PASS_ADJ_ID_OLD_LABEL), "原始密码:");
    EXPECT_EQ(dlg().pass_adj_dlg().text(PASS_ADJ_ID_NEW_LABEL), "输入新密码:");
    EXPECT_EQ(dlg().pass_adj_dlg().text(PASS_ADJ_ID_AGAIN_LABEL), "再次输入新密码:");
}

TEST_F(DeviceLogin, ChangePasswordForARemoteRowOnlyToTheKeptPeer)
{
    // A device connected in and named an address of its own (the simulated
    // device's command port): the passwords must not go there.
    ipv4_endpoint server{};
    // Port 0 lets the system choose a free port, and the bound endpoint is written to server for
    // the client.
    const int listener = sim::listen_tcp(test_name() + "server", 0, &server);
    ASSERT_GE(listener, 0);
    sim::device remote_dev;
    sim::connect_in_client client(remote_dev, rec_);
    ASSERT_TRUE(client.start(server));
    // The accepted socket becomes the kept connection in the Remote record.
    const int s = sock_accept(listener, nullptr, nullptr);
    ASSERT_GE(s, 0);
    device_record rec;
    rec.info.set_mac({0x02, 0x5A, 0x00, 0x00, 0x00, 0x09});
    // The record names the simulated device's own address. A direct connection to the cell's
    // address would therefore reach dev_, which lets the test prove that nothing went there.
    rec.info.set_ipv4(device_addr());
    rec.mode = DEVICE_MODE_REMOTE;
    rec.conn = remote_conn::start(s);
    ASSERT_TRUE(rec.conn);
    devices_.append(rec);
    show_device_row(dlg(), rec);
    // The Remote row is found by its mode text. If several rows matched, the last one would be
    // taken.
    int row = -1;
    for (int r = 0; r < devices_ctrl()->row_count(); ++r)
        if (devices_ctrl()->text(r, VIEW_COL_MODE) == "Remote")
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_EQ(devices_ctrl()->text(row, VIEW_COL_ADDRESS), ipv4_text(device_addr()));
    select_row(row);
    dev_.edit([](sim::device_state& st) { st.password = "old"; });
    fake_.on_modal = answer_change("old", "new", "new");
    ASSERT_TRUE(dlg().send_command(CMD_CHANGE_PASSWORD));
    // A Remote row is refused with the address error, and neither a password change nor any code
    // reaches the named host.
    EXPECT_EQ(status(), "更新密码IP地址错误");
    EXPECT_TRUE(dev_.snapshot().password_changes.empty());
    EXPECT_TRUE(codes().empty()) << "nothing reached the named host";
    // The dialog is closed before the client stops and the listener closes, so nothing left in the
    // dialog can use the connection afterwards.
    close_dialog();
    client.stop();
    close(listener);
}

} // namespace
} // namespace fetest
