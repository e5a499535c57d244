// Device operations on the worker context against the simulated device: the
// busy rule, the read table (what an image reply must be to be taken), the
// exact bytes of a write and its verdicts, the version text, and a Remote
// device over its kept connection.

#include "frontend/device/device_ops.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/files/settings_files.h"
#include "link/remote_conn.h"
#include "tests/frontend/connect_in_fixture.h"
#include "tests/frontend/sim_device_fixture.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"

namespace fetest {
namespace {

using DeviceOps = sim_device_test;
using sim::bytes;

// Menu command identifiers passed to send_command on the main dialog.
constexpr int CMD_VERSION = 32800, CMD_READ_PORT_MAP = 32811,
              CMD_REBOOT = 32823, CMD_SAVE_DEV = 32786, CMD_LOAD_DEV = 32785;

// Counts how often one command code appears in the received codes.
size_t count_code(const std::vector<uint32_t>& codes, uint32_t code)
{
    return static_cast<size_t>(std::count(codes.begin(), codes.end(), code));
}

TEST_F(DeviceOps, SecondOperationWhileOneRunsIsRefusedAndTheNextStarts)
{
    dev_.edit([](sim::device_state& s) { s.image = valid_image("slow-device"); });
    // Delaying the reply to code 6 by 800 ms keeps the read running while the other commands are
    // tried.
    sim::fault slow;
    slow.on_code = 6;
    slow.delay_ms = 800;
    port_.faults().add(slow);

    // send_command returns while the worker still runs, and the status shows the placeholder text
    // meanwhile.
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    EXPECT_EQ(status(), "......");
    EXPECT_TRUE(device_op_busy(dlg()));
    // Every worker command and the file commands are refused meanwhile.
    for (int id : {CMD_READ, CMD_WRITE, CMD_VERSION, CMD_READ_PORT_MAP, CMD_SAVE_DEV, CMD_LOAD_DEV}) {
        // The status is cleared before each command, so every refusal has to set the text itself.
        dlg().set_text(MAIN_ID_STATUS, "");
        ASSERT_TRUE(dlg().send_command(id));
        EXPECT_EQ(status(), "网络正忙") << id;
    }
    // The file commands are refused before any file request is made.
    EXPECT_TRUE(fake_.file_requests.empty());

    ASSERT_TRUE(wait_status("读取OK"));
    EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前设备名称 <slow-device>");
    EXPECT_FALSE(device_op_busy(dlg()));
    // Only the first read reached the device, because the refused reads sent nothing.
    EXPECT_EQ(count_code(codes(), 6), 1u) << "the refused reads sent nothing";

    // The port-map command ends at once; the next read then starts as usual.
    ASSERT_TRUE(dlg().send_command(CMD_READ_PORT_MAP));
    ASSERT_TRUE(wait_status("固件版本不支持此操作"));
    // Waiting for idle after the quick port-map command makes sure the next read is not refused as
    // busy.
    ASSERT_TRUE(wait_idle());
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    ASSERT_TRUE(wait_status("读取OK"));
    EXPECT_EQ(count_code(codes(), 6), 2u);
}

TEST_F(DeviceOps, ReadTakesOnlyAnImageWithTheSignature)
{
    const bytes image = valid_image("read-name");
    bytes flipped = image;
    // Byte 40 lies inside the first 48 bytes, which the cases show must be present and intact for
    // a reply to be accepted.
    flipped[40] ^= 0x01;
    // 48 bytes is the shortest reply accepted. The 47-byte case is refused.
    bytes short_signed(image.begin(), image.begin() + 48);
    bytes long_reply = image;
    // The extra 0xEE bytes past the image are dropped, so this case expects the plain image.
    long_reply.resize(8000, 0xEE);

    struct read_case {
        const char* what;
        bytes reply;
        std::vector<sim::step> before;
        bool accepted;
        bytes expect; // the image afterwards when accepted
    };
    // An accepted short reply fills the rest of the image with zeros.
    bytes zero_tail = short_signed;
    zero_tail.resize(DEVICE_CONFIG_SIZE, 0);
    const read_case cases[] = {
        {"valid image", image, {}, true, image},
        {"one bit of the signature wrong", flipped, {}, false, {}},
        {"47 bytes", bytes(image.begin(), image.begin() + 47), {}, false, {}},
        {"48 bytes with the signature", short_signed, {}, true, zero_tail},
        {"8000 bytes", long_reply, {}, true, image},
        {"stray valid image of another code, then a short 0x8006",
         bytes(10, 0),
         {sim::step{sim::step::frame, sim::payload(0x800D, image), {}}},
         false,
         {}},
    };
    // The image as it stands after the pages' loads ran on `start` (a load
    // puts some fields of an all-zero tail to their first choice).
    auto loaded = [&](const bytes& start) {
        // The loaded image is computed on a copy of the dialog state and the state is then
        // restored. This means the read under test starts from the same configuration and pages.
        const device_config keep = dlg().config();
        std::copy(start.begin(), start.end(), dlg().config().raw.begin());
        // Reloading the pages changes some fields, so an accepted read is compared with the image
        // as the pages leave it, not with the raw reply.
        dlg().reload_pages();
        const auto out = dlg().config().raw;
        dlg().config() = keep;
        dlg().reload_pages();
        return out;
    };
    CEditListCtrl* grid = dlg().base_page()->grid();
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case resets to defaults and then puts a page edit and a label text in place. A
        // refused read must leave both of them untouched.
        on_reset_defaults(dlg());
        grid->set_text(0, 1, "page-edit");
        dlg().set_text(MAIN_ID_NAME_LABEL, "label-before");
        const device_config before = dlg().config();
        sim::fault f;
        f.on_code = 6;
        f.reply = c.reply;
        f.before = c.before;
        port_.faults().add(f);

        ASSERT_TRUE(dlg().send_command(CMD_READ));
        // Waiting until the operation is no longer busy, rather than for a status, covers both the
        // accepted and the refused cases.
        ASSERT_TRUE(pump_until([&] { return !device_op_busy(dlg()); }));
        if (c.accepted) {
            EXPECT_EQ(status(), "读取OK");
            EXPECT_EQ(dlg().config().raw, loaded(c.expect));
            EXPECT_EQ(grid->text(0, 1), std::string(dlg().config().name())) << "pages reloaded";
            EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL),
                      "当前设备名称 <" + std::string(dlg().config().name()) + ">");
        } else {
            EXPECT_EQ(status(), "读取设备配置MAGIC错误");
            EXPECT_EQ(dlg().config().raw, before.raw) << "image untouched";
            EXPECT_EQ(grid->text(0, 1), "page-edit") << "pages untouched";
            EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "label-before");
        }
    }
}

TEST_F(DeviceOps, ReadFailuresAndNoDevice)
{
    sim::fault closing;
    closing.on_code = 6;
    closing.close = true;
    port_.faults().add(closing);
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    ASSERT_TRUE(wait_status("读取设备配置错误"));

    // The failed read must finish before the selection is cleared, or the next command would be
    // refused as busy.
    ASSERT_TRUE(wait_idle());
    drv().select_rows(MAIN_ID_DEVICE_LIST, {});
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    // Without a selection, read asks for a device, while write and version give a different error.
    // None of them starts the worker.
    EXPECT_EQ(status(), "先选择读取的设备");
    ASSERT_TRUE(dlg().send_command(CMD_WRITE));
    EXPECT_EQ(status(), "局域网设备错误");
    ASSERT_TRUE(dlg().send_command(CMD_VERSION));
    EXPECT_EQ(status(), "局域网设备错误");
    EXPECT_FALSE(device_op_busy(dlg()));
}

TEST_F(DeviceOps, WriteSendsTheImageAfterTheStores)
{
    // An edit on the basic page reaches the device: the stores ran first.
    dlg().base_page()->grid()->set_text(0, 1, "written-name");
    ASSERT_TRUE(dlg().send_command(CMD_WRITE));
    ASSERT_TRUE(wait_status("更新设备成功"));
    EXPECT_EQ(dlg().config().name(), "written-name");
    const std::vector<bytes> cmds = commands();
    ASSERT_FALSE(cmds.empty());
    const bytes& sent = cmds.back();
    // The frame is a 4-byte little-endian code 5 followed by the whole image.
    ASSERT_EQ(sent.size(), 6622u);
    EXPECT_EQ(sim::get_le32(sent.data()), 5u);
    EXPECT_TRUE(std::equal(sent.begin() + 4, sent.end(), dlg().config().raw.begin()));
    // The device stores exactly the bytes that follow the code.
    EXPECT_EQ(dev_.snapshot().image, bytes(sent.begin() + 4, sent.end()));

    struct write_case {
        const char* what;
        bytes reply;
        std::vector<sim::step> before;
        bool close;
        const char* text;
    };
    // Only a single byte 1 counts as success. A 01 that arrives first under another code is
    // ignored, and a closed connection gives the send error.
    const write_case cases[] = {
        {"01", {1}, {}, false, "更新设备成功"},
        {"00", {0}, {}, false, "更新设备RSP失败"},
        {"empty after a stray 01", {}, {sim::step{sim::step::frame, sim::payload(0x800D, bytes{1}), {}}}, false,
         "更新设备RSP失败"},
        {"connection closed", {}, {}, true, "更新设备数据发送错误"},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault is added only once the previous write has ended, so it applies to this write.
        ASSERT_TRUE(wait_idle());
        sim::fault f;
        f.on_code = 5;
        f.reply = c.reply;
        f.before = c.before;
        f.close = c.close;
        port_.faults().add(f);
        ASSERT_TRUE(dlg().send_command(CMD_WRITE));
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(status(), c.text);
    }
}

TEST_F(DeviceOps, VersionTextIsCutToItsBufferAndShownLiterally)
{
    // The text keeps the buffer's last byte for the terminator.
    const std::string full(4096, 'v');
    // The last byte of the buffer is kept for the terminator: 4096 or 4095 input bytes both give
    // 4095. A zero inside the text ends it early.
    EXPECT_EQ(version_text_of(reinterpret_cast<const uint8_t*>(full.data()), 4096, 4096).size(), 4095u);
    EXPECT_EQ(version_text_of(reinterpret_cast<const uint8_t*>(full.data()), 4095, 4096).size(), 4095u);
    EXPECT_EQ(version_text_of(reinterpret_cast<const uint8_t*>("ab\0cd"), 5, 4096), "ab");

    struct version_case {
        std::string version;
        std::string shown;
    };
    // Format sequences are shown exactly as sent. Long versions appear in the status cut to 511
    // characters.
    const version_case cases[] = {
        {"RK7300 V2.1 100%s %d %n", "RK7300 V2.1 100%s %d %n"},
        {std::string(4096, 'x'), std::string(511, 'x')},
        {std::string(6000, 'y'), std::string(511, 'y')},
    };
    dev_.edit([](sim::device_state& s) { s.info[46] = 'Z'; });
    for (const version_case& c : cases) {
        dev_.edit([&](sim::device_state& s) { s.version = c.version; });
        dlg().set_text(MAIN_ID_NAME_LABEL, "");
        ASSERT_TRUE(dlg().send_command(CMD_VERSION));
        ASSERT_TRUE(wait_idle());
        EXPECT_EQ(status(), c.shown);
        EXPECT_EQ(drv().text(MAIN_ID_NAME_LABEL), "当前设备名称 <rk7300>") << "the image's name";
    }
    sim::fault closing;
    closing.on_code = 13;
    closing.close = true;
    port_.faults().add(closing);
    ASSERT_TRUE(dlg().send_command(CMD_VERSION));
    ASSERT_TRUE(wait_idle());
    EXPECT_EQ(status(), "读取固件版本失败");
}

// A device that connected in: its record holds the kept connection.
class RemoteDevice : public main_dialog_test {
protected:
    // The device image is set before the client connects. The Remote row is then added and
    // selected so that each test starts on it.
    void SetUp() override
    {
        main_dialog_test::SetUp();
        dev_.edit([](sim::device_state& s) { s.image = valid_image("remote-image"); });
        // The returned connection is the one kept in the Remote record, and the listener's socket
        // is written to listener_.
        conn_ = connect_in(client_, test_name() + "server", &listener_);
        ASSERT_TRUE(conn_);
        row_ = add_remote_device({0x02, 0x5A, 0x00, 0x00, 0x00, 0x02}, test_address("remote"), "remote-dev", conn_);
        ASSERT_GE(row_, 0);
        ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row_}));
    }
    // The base teardown runs first, so the dialog is gone before the kept connection is dropped,
    // the client stops and the listener is released.
    void TearDown() override
    {
        main_dialog_test::TearDown();
        conn_.reset();
        client_.stop();
        if (listener_ >= 0)
            sock_release(listener_);
    }
    // Each frame recorded on the client's connection starts with its command code, read as a
    // little-endian 32-bit value.
    std::vector<uint32_t> remote_codes() const
    {
        std::vector<uint32_t> out;
        for (const sim::bytes& f : rec_.conn(client_.record_index()).frames)
            out.push_back(sim::get_le32(f.data()));
        return out;
    }
    std::string status() { return drv().text(MAIN_ID_STATUS); }

    sim::device dev_;
    sim::recorder rec_;
    // client_ is built from dev_ and rec_, so those two members must stay declared above it.
    sim::connect_in_client client_{dev_, rec_};
    int listener_ = -1;
    std::shared_ptr<remote_conn> conn_;
    int row_ = -1;
};

TEST_F(RemoteDevice, ReadAndRebootOverTheKeptConnectionWithoutLogin)
{
    // The password is set but never asked for: a Remote operation skips the login and runs no
    // dialog.
    dev_.edit([](sim::device_state& s) { s.password = "never-asked"; });
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    ASSERT_TRUE(pump_until([&] { return status() == "读取OK"; }, std::chrono::seconds(8)));
    EXPECT_EQ(dlg().config().name(), "remote-image");
    ASSERT_TRUE(dlg().send_command(CMD_REBOOT));
    EXPECT_EQ(status(), "重新启动成功");
    EXPECT_EQ(dev_.snapshot().restarts, 1);
    // Both operations went over the one kept connection, in order, with nothing else sent.
    EXPECT_EQ(remote_codes(), (std::vector<uint32_t>{6, 11})) << "no login query, no second connection";
    EXPECT_TRUE(fake_.modal_runs.empty());
    EXPECT_FALSE(conn_->closed());
    EXPECT_FALSE(client_.ended());

    // Once the list closed the connection, the operations fail at once.
    close_remote_sockets(devices_);
    // The operation must have ended before the next read, or that read would be refused as busy.
    ASSERT_TRUE(pump_until([this] { return !device_op_busy(dlg()); }));
    ASSERT_TRUE(dlg().send_command(CMD_READ));
    ASSERT_TRUE(pump_until([&] { return status() == "读取设备配置错误"; }, std::chrono::seconds(2)));
    ASSERT_TRUE(dlg().send_command(CMD_REBOOT));
    // Reboot runs on the user-interface thread, so its failure text is already shown when the
    // command returns.
    EXPECT_EQ(status(), "重新启动命令发送失败");
}

} // namespace
} // namespace fetest
