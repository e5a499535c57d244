// The weighing page against the simulated module port: the exact request
// bytes the module receives, what the answers show, and the failures.
#include <thread>

#include "frontend/pages/quar_dev_profi_wh.h"
#include "ops/module/weigh_requests.h"
#include "tests/frontend/main_fixture.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_weigh_module.h"

namespace fetest {
namespace {

// Each test gets a simulated weighing module, a device row whose address points at it, and the
// weighing page shown by selecting that row and tab 3.
class WeighPage : public main_dialog_test {
protected:
    void SetUp() override
    {
        main_dialog_test::SetUp();
        ASSERT_TRUE(module_.start(test_name()));
        row_ = add_device({2, 0, 0, 0, 0, 0x64}, module_.address().addr, "weigh");
        ASSERT_GE(row_, 0);
        ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row_}));
        ASSERT_TRUE(drv().select_tab(MAIN_ID_TABS, 3));
        page_ = dlg().weigh_page();
        wd_ = std::make_unique<ui::test_driver>(*page_);
    }
    void TearDown() override
    {
        // The page's driver is dropped first, and the module stops only after the main dialog is
        // torn down.
        wd_.reset();
        main_dialog_test::TearDown();
        module_.stop();
    }

    // Presses the button and waits until the request has ended.
    void press(int button)
    {
        ASSERT_TRUE(wd_->click(button)) << button;
        // Waits up to eight seconds for the page to leave its busy state, then pumps the main
        // dialog so the status and fields are current.
        ASSERT_TRUE(pump_until([&] { return !page_->busy(); }, std::chrono::seconds(8))) << button;
        drv().pump();
    }
    std::string status() { return wd_->text(WH_ID_STATUS); }
    // Every frame the module received, over all connections.
    std::vector<sim::bytes> frames() const { return rec_.frames(); }

    // rec_ is declared before module_ because members initialize in declaration order and module_
    // takes rec_ in its initializer.
    sim::recorder rec_;
    sim::weigh_module module_{rec_};
    int row_ = -1;
    quar_dev_profi_wh* page_ = nullptr;
    std::unique_ptr<ui::test_driver> wd_;
};

TEST_F(WeighPage, RequestsReachTheModuleAsEncoded)
{
    // Each payload is the command byte, a length counting the bytes after it, the first channel
    // index (channel minus one) and a channel count, 1 for one channel and 8 for the reads of all;
    // values follow big-endian, 70000 as 00 01 11 70 and -2 as FF FF FF FE, the steady value keeps
    // its low 16 bits and a nonzero tare is sent as 1.
    const struct {
        const char* what;
        int button;
        const char* channel;
        int edit;
        const char* value;
        sim::bytes payload;
        std::string raw_has; // bytes that must be on the wire as they stand
    } cases[] = {
        {"range 70000", 1065, "1", WH_ID_RANGE, "70000", {43, 6, 0, 1, 0x00, 0x01, 0x11, 0x70}, ""},
        {"full scale, channel 8", 1050, "8", WH_ID_FULL, "-2", {42, 6, 7, 1, 0xFF, 0xFF, 0xFF, 0xFE}, ""},
        {"zero 0x7E0D7D is stuffed", 1048, "2", WH_ID_ZERO, "8260989", {41, 6, 1, 1, 0x00, 0x7E, 0x0D, 0x7D},
         std::string("\x7E\x29\x06\x01\x01\x00\x7D\x01\x0D\x7D\x00\x7F", 12)},
        {"steady 70000 keeps its low 16 bits", 1074, "3", WH_ID_STEADY_VALUE, "70000", {53, 4, 2, 1, 0x11, 0x70}, ""},
        {"tare 5 sends 1", 1066, "4", WH_ID_TARE, "5", {52, 3, 3, 1, 1}, ""},
        {"tare 0 sends 0", 1066, "4", WH_ID_TARE, "0", {52, 3, 3, 1, 0}, ""},
        {"calibration read", 1064, "6", -1, "", {44, 2, 5, 1}, ""},
        {"steady value read", 1075, "7", -1, "", {60, 4, 6, 1, 0, 0}, ""},
        {"weights", 1051, "1", -1, "", {46, 2, 0, 8}, ""},
        {"samples", 1072, "1", -1, "", {45, 2, 0, 8}, ""},
        {"steady states", 1073, "1", -1, "", {54, 2, 0, 8}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Connections are counted before the press so each case checks only the one it opened.
        const size_t before = rec_.conn_count();
        ASSERT_TRUE(wd_->set_text(WH_ID_CHANNEL, c.channel));
        if (c.edit >= 0) {
            ASSERT_TRUE(wd_->set_text(c.edit, c.value));
        }
        press(c.button);
        // Waits for exactly one new connection and for it to be closed.
        ASSERT_TRUE(rec_.wait_for([&](const auto& conns) { return conns.size() == before + 1 && conns.back().closed; },
                                  std::chrono::seconds(3)));
        const sim::conn_record conn = rec_.conn(static_cast<int>(before));
        // One request frame per press, equal to the payload byte for byte.
        ASSERT_EQ(conn.frames.size(), 1u);
        EXPECT_EQ(conn.frames[0], c.payload);
        if (!c.raw_has.empty()) {
            // The whole raw stream is compared, so the framing of the 0x7E and 0x7D payload bytes
            // is checked exactly.
            EXPECT_EQ(std::string(conn.raw.begin(), conn.raw.end()), c.raw_has);
        }
        EXPECT_TRUE(status() == "**** 设置成功 ****" || status() == "**** 获取成功 ****") << status();
    }
    // The sets landed in the module.
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) {
        EXPECT_EQ(ch.range[0], 70000u);
        EXPECT_EQ(ch.zero[1], 0x007E0D7Du);
        EXPECT_EQ(ch.steady_value[2], 0x1170);
        EXPECT_EQ(ch.tare[3], 0);
        return 0;
    });
}

TEST_F(WeighPage, AnswersShowTheSelectedChannel)
{
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) {
        // Channel 3 is slot 2; a range of 0xFFFFFFFF is read back as -1 and weight 0x80000000 as
        // the least 32-bit integer.
        ch.zero[2] = 11, ch.full[2] = 22222, ch.range[2] = 0xFFFFFFFFu;
        ch.weight = {1, 2, 3, 4, 5, 6, 7, 0x80000000u};
        ch.sample = {10, 20, 30, 40, 50, 60, 70, 80};
        // Only four samples are answered, so channel 5 reads as 0.
        ch.sample_count = 4;
        ch.steady_flag = {0, 1, 0, 0, 0, 0, 0, 1};
        ch.steady_value[2] = 0xFFFF;
        return 0;
    });
    const struct {
        int button;
        const char* channel;
        int edit;
        const char* shown;
    } cases[] = {
        {1047, "3", WH_ID_ZERO, "11"},
        {1049, "3", WH_ID_FULL, "22222"},
        {1064, "3", WH_ID_RANGE, "-1"}, // shown as a signed 32-bit number
        {1075, "3", WH_ID_STEADY_VALUE, "65535"},
        {1051, "2", WH_ID_WEIGHT, "2"},
        {1051, "8", WH_ID_WEIGHT, "-2147483648"},
        {1072, "4", WH_ID_SAMPLE, "40"},
        {1072, "5", WH_ID_SAMPLE, "0"}, // beyond the answer's count of 4
        {1073, "2", WH_ID_STEADY_FLAG, "1"},
        {1073, "3", WH_ID_STEADY_FLAG, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " channel " << c.channel);
        // The field is preset so each case proves the press rewrote it.
        page_->set_text(c.edit, "unchanged");
        ASSERT_TRUE(wd_->set_text(WH_ID_CHANNEL, c.channel));
        press(c.button);
        EXPECT_EQ(wd_->text(c.edit), c.shown);
        EXPECT_EQ(status(), "**** 获取成功 ****");
    }
}

TEST_F(WeighPage, ChannelOutsideOneToEightSendsNothing)
{
    // Channels 0 and 9 fail as out of range; an empty entry or text that is not a number fails as
    // unreadable.
    const struct {
        int button;
        const char* channel; // null: the empty ninth entry of the list
        const char* status;
        size_t connections; // the weight read connects before it reads the channel
    } cases[] = {
        {1047, "9", "Get Indx max Failed", 0},
        {1065, "0", "Get Indx max Failed", 0},
        {1047, nullptr, "Get Indx Failed", 0},
        {1075, "x", "Get Indx Failed", 0},
        {1051, "9", "Get Indx max Failed", 1},
        {1072, nullptr, "Get Indx Failed", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " " << (c.channel ? c.channel : "(empty entry)"));
        const size_t before = rec_.conn_count();
        if (c.channel) {
            ASSERT_TRUE(wd_->set_text(WH_ID_CHANNEL, c.channel));
        } else {
            ASSERT_TRUE(wd_->select_combo(WH_ID_CHANNEL, 8));
        }
        press(c.button);
        EXPECT_EQ(status(), c.status);
        // A short wait lets a late connection register before the count is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(rec_.conn_count(), before + c.connections);
    }
    // Even the weight and sample reads that connected sent no frame.
    EXPECT_TRUE(frames().empty());
}

TEST_F(WeighPage, FiftyForeignFramesAreSkippedButNotFiftyOne)
{
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) { return ch.weight[0] = 77; });
    const struct {
        int foreign;
        const char* shown;
        const char* status;
    } cases[] = {
        {50, "77", "**** 获取成功 ****"},
        {51, "unchanged", "Set data recv ACK Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.foreign);
        // The module puts this many frames that are not the answer ahead of the real one.
        module_.edit([&](sim::weigh_channels&, sim::weigh_faults& f) { return f.foreign_frames = c.foreign; });
        page_->set_text(WH_ID_WEIGHT, "unchanged");
        press(1051);
        // Fifty foreign frames are skipped and 77 is shown; a fifty-first makes the read fail with
        // the field left at its preset text.
        EXPECT_EQ(wd_->text(WH_ID_WEIGHT), c.shown);
        EXPECT_EQ(status(), c.status);
    }
}

TEST_F(WeighPage, ShortAnswerIsAReceiveFailure)
{
    const struct {
        int button;
        int edit;
        size_t cut; // answer payload bytes kept
        const char* status;
    } cases[] = {
        {1051, WH_ID_WEIGHT, 8, "Set data recv ACK Failed"},      // weight 2 needs 12 bytes
        {1047, WH_ID_ZERO, 7, "Get data recv Failed"},            // zero needs 8
        {1049, WH_ID_FULL, 11, "Get data recv Failed"},           // full scale needs 12
        {1075, WH_ID_STEADY_VALUE, 5, "Get data recv ACK Failed"}, // the u16 needs 6
        {1072, WH_ID_SAMPLE, 3, "Set data recv ACK Failed"},      // no count byte
        {1072, WH_ID_SAMPLE, 30, "Set data recv ACK Failed"},     // count 8 needs 36
        {1073, WH_ID_STEADY_FLAG, 5, "Set data recv ACK Failed"},  // flag 2 needs 6
    };
    // Every value is filled, so any answer that got through would change the field.
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults& f) {
        ch.weight.fill(5);
        ch.zero.fill(5), ch.full.fill(5), ch.sample.fill(5), ch.steady_flag.fill(1), ch.steady_value.fill(5);
        // A long foreign frame first: its bytes stay in the reply buffer
        // behind a shorter answer and must not be read as the answer's.
        f.foreign_frames = 1;
        f.foreign_frame.assign(40, 0x55);
        f.foreign_frame[0] = 0x21;
        return 0;
    });
    ASSERT_TRUE(wd_->set_text(WH_ID_CHANNEL, "2"));
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " cut to " << c.cut);
        module_.edit([&](sim::weigh_channels&, sim::weigh_faults& f) { return f.cut_answer_to = c.cut; });
        page_->set_text(c.edit, "unchanged");
        press(c.button);
        EXPECT_EQ(status(), c.status);
        // A short answer never writes the field, whatever the status.
        EXPECT_EQ(wd_->text(c.edit), "unchanged");
    }
}

TEST_F(WeighPage, RefusedConnectionFailsQuickly)
{
    module_.stop(); // nothing listens on the device's module port any more
    const struct {
        int button;
        const char* status;
    } cases[] = {
        {1051, "Connect Failed"},
        {1048, "Connect Failed"},
        {1047, "Get data connect Failed"}, // the calibration reads add their own text
    };
    for (const auto& c : cases) {
        const auto t0 = std::chrono::steady_clock::now();
        press(c.button);
        // A refused connection must fail within a second, not after a wait.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
        EXPECT_EQ(status(), c.status) << c.button;
    }
}

TEST_F(WeighPage, NoSelectedDevice)
{
    drv().select_rows(MAIN_ID_DEVICE_LIST, {});
    press(1047);
    EXPECT_EQ(status(), "Get data connect Failed");
    press(1048);
    EXPECT_EQ(status(), "Please Select the Device for operate");
    // The calibration read reports a connect failure and the set asks for a device; neither opens
    // a connection.
    EXPECT_EQ(rec_.conn_count(), 0u);
}

TEST_F(WeighPage, SetWithAnUnreadableValueConnectsThenFails)
{
    ASSERT_TRUE(wd_->set_text(WH_ID_RANGE, "abc"));
    press(1065);
    EXPECT_EQ(status(), "Set data Failed");
    // The connection is opened before the value is read, then closed with no frame sent.
    ASSERT_TRUE(rec_.wait_for([](const auto& conns) { return conns.size() == 1 && conns[0].closed; },
                              std::chrono::seconds(3)));
    EXPECT_TRUE(frames().empty());
}

TEST_F(WeighPage, EditedAddressCellIsTheOneConnectedTo)
{
    // A second module; the row's address cell is edited to point there.
    sim::recorder rec2;
    sim::weigh_module other(rec2);
    ASSERT_TRUE(other.start(test_name() + "-other"));
    // The address is read from the row's cell at press time, so the second module gets the
    // connection and the first none.
    devices_ctrl()->set_text(row_, VIEW_COL_ADDRESS, ipv4_text(other.address().addr));
    press(1051);
    EXPECT_EQ(status(), "**** 获取成功 ****");
    EXPECT_EQ(rec2.conn_count(), 1u);
    EXPECT_EQ(rec_.conn_count(), 0u);
}

TEST_F(WeighPage, SilentModuleKeepsTheWindowResponsiveAndCloseCancels)
{
    // A silent module takes the request and never answers.
    module_.edit([](sim::weigh_channels&, sim::weigh_faults& f) { return f.silent = true; });
    ASSERT_TRUE(wd_->click(1051));
    // Waits until the request frame has reached the module, so the page is waiting on an answer.
    ASSERT_TRUE(rec_.wait_for([](const auto& conns) { return !conns.empty() && !conns[0].frames.empty(); },
                              std::chrono::seconds(3)));
    drv().pump(50);
    // Waiting: the buttons are off, the window still runs.
    EXPECT_TRUE(page_->busy());
    for (int b : {1051, 1047, 1048, 1072, 1075})
        EXPECT_FALSE(wd_->enabled(b)) << b;
    // A main-dialog menu command is still handled while the page waits; the device list then holds
    // three rows.
    ASSERT_TRUE(drv().choose_menu(32825));
    EXPECT_EQ(drv().row_count(MAIN_ID_DEVICE_LIST), 3);

    const auto t0 = std::chrono::steady_clock::now();
    wd_.reset();
    close_dialog();
    // Closing must cancel the wait within two seconds rather than sit on the silent module.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // The module then sees its connection closed.
    EXPECT_TRUE(rec_.wait_for([](const auto& conns) { return conns[0].closed; }, std::chrono::seconds(3)));
}

} // namespace
} // namespace fetest
