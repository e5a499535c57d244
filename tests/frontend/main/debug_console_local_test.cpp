// The debug console in local mode against the simulated device's debug port
// (TCP 8023 on its own 127.0.x.y): opening from either menu, line ends and
// characters cut across segments, typing, pasting and the print buttons
// (the exact bytes the device received), Stop and Start, the device closing,
// closing while text streams, and two consoles sharing the redraw period.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "tests/frontend/console_fixture.h"

namespace fetest {
namespace {

using LocalConsole = local_console_test;
using namespace std::chrono_literals;

std::string address_of(const ipv4_endpoint& a)
{
    const uint32_t h = a.addr;
    return std::to_string(h >> 24) + "." + std::to_string((h >> 16) & 255) + "." + std::to_string((h >> 8) & 255) +
           "." + std::to_string(h & 255);
}

TEST_F(LocalConsole, OpensFromEitherMenuWithTitleTextsAndButtons)
{
    for (int command : {CMD_DEBUG_LIST_MENU, CMD_DEBUG_MAIN_MENU}) {
        SCOPED_TRACE(command);
        quar_dugx_info* c = open(command);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->caption(), "Debug local-<" + address_of(port_.address()) + ">");
        EXPECT_EQ(c->mode(), debug_mode::local);
        EXPECT_TRUE(c->isVisible());
        EXPECT_EQ(c->text(DEBUG_ID_STOP), "停止");
        EXPECT_EQ(c->text(DEBUG_ID_START), "启动");
        EXPECT_EQ(c->text(DEBUG_ID_CLEAR), "清除");
        EXPECT_EQ(c->text(DEBUG_ID_ARP), "输出IP/MAC");
        EXPECT_FALSE(c->is_enabled(DEBUG_ID_START));
        EXPECT_TRUE(c->is_enabled(DEBUG_ID_STOP));
        EXPECT_EQ(c->link().state(), WORKER_RUNNING);
    }
    EXPECT_EQ(consoles().size(), 2u) << "one console per use of the command";
    EXPECT_TRUE(pump_until([&] { return port_.open_connections() == 2; }));
}

TEST_F(LocalConsole, NoSelectedRowOpensNothing)
{
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {}));
    EXPECT_EQ(open(), nullptr);
}

TEST_F(LocalConsole, LineEndsAndCharactersCutAcrossSegments)
{
    struct row {
        const char* what;
        std::vector<std::string> segments;
        std::string log;
    };
    const row rows[] = {
        {"LF alone", {"abc\n"}, "abc\r\n"},
        {"CR LF once", {"abc\r\n"}, "abc\r\n"},
        {"CR and LF in two segments", {"abc\r", "\ndef\n"}, "abc\r\ndef\r\n"},
        {"3-byte character cut after its first byte", {"x\xE4", "\xB8\xAD" "y\n"}, "x\xE4\xB8\xADy\r\n"},
        {"3-byte character cut before its last byte", {"x\xE4\xB8", "\xADy\n"}, "x\xE4\xB8\xADy\r\n"},
        {"text after the last LF", {"a\nb", "c"}, "a\r\nbc"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        script(r.segments);
        quar_dugx_info* c = open();
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(wait_log(c, r.log)) << log_of(c);
        c->close();
        pump_until([&] { return consoles().empty(); });
    }
}

TEST_F(LocalConsole, ShownTextKeepsOneLineEndPerLineAndIsPlainText)
{
    script({"<b>bold</b>\r\n", "x\ny\n"});
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    // The edit breaks lines itself: a CR LF of the log is one line end.
    EXPECT_TRUE(wait_shown(c, "<b>bold</b>\nx\ny\n", 3s)) << shown(c);
}

TEST_F(LocalConsole, TypingVerAndEnterSendsFiveBytesAndKeepsUnshownText)
{
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(pump_until([&] { return port_.open_connections() == 1; }));
    // Device text that arrives while the user types is never replaced.
    ASSERT_TRUE(port_.send(to_bytes("boot\n")));
    ASSERT_TRUE(pump_until([&] { return c->link().received() == 5; }));
    type(c, "ver\r");
    EXPECT_TRUE(wait_received("debug", sim::bytes{0x76, 0x65, 0x72, 0x0D, 0x0A}));
    EXPECT_EQ(log_of(c), "boot\r\nver\r\n");
    EXPECT_TRUE(wait_shown(c, "boot\nver\n", 1s)) << shown(c);
}

TEST_F(LocalConsole, LongTypedLineGoesOutWhole)
{
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    const std::string line(700, 'q');
    type(c, line + "\r");
    EXPECT_TRUE(wait_received("debug", to_bytes(line + "\r\n")));
}

TEST_F(LocalConsole, PrintButtonsAndPasteSendExactlyTheirBytes)
{
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    ui::test_driver t(*c);
    for (int id : {DEBUG_ID_RTU_ON, DEBUG_ID_RTU_OFF, DEBUG_ID_ETHERNET, DEBUG_ID_ARP})
        ASSERT_TRUE(t.click(id));
    fake_.clipboard = "a\nb\nc";
    ctrl_key(c, Qt::Key_V);
    EXPECT_TRUE(wait_received(
        "debug", to_bytes("enmodbusdug\r\ndismodbusdug\r\nprintf_ethernet_info\r\nprintf_arp_info\r\na\nb\nc")));
    EXPECT_EQ(log_of(c), "a\nb\nc") << "pasted text is logged as it is";
}

TEST_F(LocalConsole, StopSecondStopDeviceCloseThenStopAndStart)
{
    script({"one\n"});
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(wait_log(c, "one\r\n"));
    ui::test_driver t(*c);

    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.click(DEBUG_ID_STOP));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(c->link().state(), WORKER_ENDED);
    EXPECT_FALSE(c->is_enabled(DEBUG_ID_STOP));
    EXPECT_TRUE(c->is_enabled(DEBUG_ID_START));
    EXPECT_TRUE(pump_until([&] { return port_.open_connections() == 0; })) << "the device sees the close";
    t0 = std::chrono::steady_clock::now();
    c->stop_link();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms) << "a second stop returns at once";
    EXPECT_EQ(c->send_raw("x"), 0) << "nothing goes out while stopped";

    // Start again, then the device closes: the thread ends by itself.
    ASSERT_TRUE(t.click(DEBUG_ID_START));
    EXPECT_EQ(c->link().state(), WORKER_RUNNING);
    ASSERT_TRUE(wait_log(c, "one\r\none\r\n"));
    port_.close_all();
    EXPECT_TRUE(pump_until([&] { return c->link().state() == WORKER_ENDED; }));
    EXPECT_TRUE(c->is_enabled(DEBUG_ID_STOP)) << "the buttons stay as they were";
    t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.click(DEBUG_ID_STOP));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    ASSERT_TRUE(t.click(DEBUG_ID_START));
    EXPECT_TRUE(wait_log(c, "one\r\none\r\none\r\n"));
    EXPECT_EQ(rec_.conn_count("debug"), 3u);
}

TEST_F(LocalConsole, ConnectFailureSaysLanConnectError)
{
    port_.stop();
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(shown(c), "LAN connect error");
    EXPECT_FALSE(c->is_enabled(DEBUG_ID_STOP));
    EXPECT_TRUE(c->is_enabled(DEBUG_ID_START));
    EXPECT_EQ(c->link().state(), WORKER_ENDED);
    ui::test_driver t(*c);
    ASSERT_TRUE(t.click(DEBUG_ID_START));
    EXPECT_EQ(shown(c), "LAN connect error");
    EXPECT_TRUE(c->is_enabled(DEBUG_ID_START)) << "a failed Start leaves the buttons";
}

TEST_F(LocalConsole, ClosingWhileTextStreamsAndMainDialogClosingConsoles)
{
    sim::debug_script s;
    s.flood_bytes = 32ull << 20;
    port_.set_script(s);
    quar_dugx_info* first = open();
    quar_dugx_info* second = open();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(pump_until([&] { return first->link().received() > (1u << 20); }));
    first->close(); // the close box: WM_CLOSE
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(pump_until([&] { return consoles().size() == 1; })) << "WM_DEBUG_DLG_CLOSED unlinks it";
    EXPECT_EQ(consoles().front(), second);
    ASSERT_TRUE(pump_until([&] { return second->link().received() > (2u << 20); }));
    close_dialog(); // stops and deletes the console that still streams
    EXPECT_TRUE(pump_until([&] { return port_.open_connections() == 0; }, 5s));
}

TEST_F(LocalConsole, RedrawsShareThePeriodAndAFinalBurstAlwaysShows)
{
    // A second device on a debug port of its own.
    sim::debug_port other(rec_);
    ASSERT_TRUE(other.start(test_name() + "other"));
    const int row2 = add_device({0x02, 0x5A, 0x00, 0x00, 0x00, 0x13}, other.address().addr, "dbg2");
    ASSERT_GE(row2, 0);
    sim::debug_script s;
    for (int i = 0; i < 40; ++i)
        s.segments.push_back(to_bytes("line " + std::to_string(i) + "\n"));
    s.gap_ms = 3;
    port_.set_script(s);
    other.set_script(s);
    quar_dugx_info* a = open();
    ASSERT_TRUE(drv().select_rows(MAIN_ID_DEVICE_LIST, {row2}));
    quar_dugx_info* b = open();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += "line " + std::to_string(i) + "\n";
    // Both streams end inside a redraw period; their last lines still show
    // without a further request.
    EXPECT_TRUE(wait_shown(a, all, 3s)) << shown(a);
    EXPECT_TRUE(wait_shown(b, all, 3s)) << shown(b);

    // Two requests inside one period: the second is deferred, then both
    // consoles are drawn together.
    a->append_log("A\n");
    b->append_log("B\n");
    const int first = a->refresh_log();
    const int second = b->refresh_log();
    EXPECT_EQ(second, -1);
    // Shown without any further request (the bound leaves room for a
    // loaded machine; the period itself is 200 ms).
    EXPECT_TRUE(wait_shown(b, all + "B\n", 1s));
    if (first == -1)
        EXPECT_TRUE(wait_shown(a, all + "A\n", 1s));
    else
        EXPECT_EQ(shown(a), all + "A\n");
    other.stop();
}

} // namespace
} // namespace fetest
