// The debug console in remote mode on the kept connection of a simulated
// device that connected in: the start and stop words, frames decoded across
// segments, over-long and short frames, a reply arriving while text streams,
// typing and the print buttons (the exact bytes on the wire), lines over 511
// bytes, and a connection that has gone.
#include <chrono>

#include <gtest/gtest.h>

#include "link/proto_requests.h"
#include "tests/frontend/console_fixture.h"

namespace fetest {
namespace {

using RemoteConsole = remote_console_test;
using namespace std::chrono_literals;

sim::bytes frame22(std::string_view text)
{
    return sim::frame_encode(sim::payload(22, text));
}

sim::bytes cat(std::initializer_list<sim::bytes> parts)
{
    return sim::concat(parts);
}

TEST_F(RemoteConsole, StartWordTextAndStopWord)
{
    script({sim::debug_text_frame("hello\n")});
    quar_dugx_info* c = open(CMD_DEBUG_LIST_MENU);
    ASSERT_NE(c, nullptr);
    const uint32_t a = addr_;
    EXPECT_EQ(c->caption(), "Debug remote-<" + std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." +
                                std::to_string((a >> 8) & 255) + "." + std::to_string(a & 255) + ">");
    EXPECT_TRUE(wait_log(c, "hello\r\n"));
    ui::test_driver t(*c);
    ASSERT_TRUE(t.click(DEBUG_ID_STOP));
    EXPECT_EQ(c->link().state(), WORKER_ENDED);
    c->stop_link(); // a second stop sends nothing
    ASSERT_TRUE(pump_until([&] { return dev_.snapshot().debug_texts.size() == 2; }));
    EXPECT_EQ(dev_.snapshot().debug_texts, (std::vector<std::string>{"nnravwmwtbviy", "igiyhqvmijnemc"}));
    EXPECT_EQ(wire(), cat({frame22("nnravwmwtbviy"), frame22("igiyhqvmijnemc")}));
    EXPECT_FALSE(conn_->closed()) << "the kept connection outlives the console's link";
}

TEST_F(RemoteConsole, DecodesFramesCutAnywhereAndSkipsWhatIsNotText)
{
    // LINK_RSP_DEBUG_TEXT with "a}b\n": the 0x7D of the text is escaped.
    const sim::bytes escaped = sim::debug_text_frame("a}b\n");
    ASSERT_EQ(escaped, (sim::bytes{0x7E, 0x16, 0x80, 0x00, 0x00, 0x61, 0x7D, 0x00, 0x62, 0x0A, 0x7F}));
    const sim::bytes cut_head(escaped.begin(), escaped.begin() + 7); // ends with the 0x7D
    const sim::bytes cut_tail(escaped.begin() + 7, escaped.end());
    sim::bytes overlong = sim::debug_text_frame(std::string(16400, 'z') + "\n");
    script({
        cut_head, cut_tail,                                   // 0x7D ending a segment
        overlong,                                             // over 16384 bytes: given up
        sim::debug_text_frame("next\n"),                      // the frame behind it decodes
        sim::bytes{0x7E, 0x16, 0x80, 0x7F},                   // under 4 bytes: skipped
        sim::frame_encode(sim::payload(0x800D, "V9\n")),      // another reply: not text
    });
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(wait_log(c, "a}b\r\nnext\r\n")) << log_of(c).substr(0, 200);
    EXPECT_TRUE(wait_shown(c, "a}b\nnext\n", 2s));
    // One character without LF is logged but asks for no redraw.
    pump_until([] { return false; }, 250ms);
    const uint8_t x = 'x';
    debug_on_remote_payload(&x, 1, &c->link());
    pump_until([] { return false; }, 300ms);
    EXPECT_EQ(log_of(c), "a}b\r\nnext\r\nx");
    EXPECT_EQ(shown(c), "a}b\nnext\n");
}

TEST_F(RemoteConsole, ReplyWhileStreamingGoesToItsOperation)
{
    script({}, 8u << 20);
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(pump_until([&] { return c->link().received() > (256u << 10); }));
    link_running run{1};
    EXPECT_EQ(proto_run_line(*conn_, &run, "cp a b"), 1);
    EXPECT_EQ(dev_.snapshot().run_lines, (std::vector<std::string>{"cp a b"}));
    ASSERT_TRUE(pump_until([&] { return c->link().received() == (8u << 20); }, 20s));
    const std::string log = log_of(c);
    EXPECT_EQ(log.find('\x01'), std::string::npos) << "the reply byte never reaches the log";
    EXPECT_EQ(log.size(), (8u << 20) + (8u << 20) / 64) << "every line, each LF shown as CR LF";
}

TEST_F(RemoteConsole, TypingAndPrintButtonsPutExactBytesBetweenFrames)
{
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    type(c, "ver\r");
    ui::test_driver t(*c);
    for (int id : {DEBUG_ID_RTU_ON, DEBUG_ID_RTU_OFF, DEBUG_ID_ETHERNET, DEBUG_ID_ARP})
        ASSERT_TRUE(t.click(id));
    fake_.clipboard = "a\nb\nc";
    ctrl_key(c, Qt::Key_V);
    const sim::bytes want = cat({
        frame22("nnravwmwtbviy"),
        sim::bytes{0x7E, 0x16, 0x00, 0x00, 0x00, 0x76, 0x65, 0x72, 0x7F},
        to_bytes("enmodbusdug\r\n"),          // 13
        to_bytes("dismodbusdug\r\n"),         // 14
        to_bytes("printf_ethernet_info\r\n"), // 22
        to_bytes("printf_arp_info\r\n"),      // 17
        frame22("a"),
        frame22("b"),                         // c has no LF: not sent
    });
    EXPECT_TRUE(pump_until([&] { return wire() == want; })) << wire().size() << " bytes";
    EXPECT_EQ(log_of(c), "ver\r\na\nb\nc");
}

TEST_F(RemoteConsole, LineOver511BytesIsRefusedWithANote)
{
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    const std::string fits(511, 'f'), over(512, 'o');
    type(c, over + "\r");
    fake_.clipboard = over + "\n" + fits + "\n";
    ctrl_key(c, Qt::Key_V);
    EXPECT_TRUE(pump_until([&] { return wire() == cat({frame22("nnravwmwtbviy"), frame22(fits)}); }));
    const std::string note = "(not sent: a line longer than 511 bytes)\r\n";
    EXPECT_EQ(log_of(c), over + "\r\n" + note + over + "\n" + fits + "\n" + note);
}

TEST_F(RemoteConsole, ClosedConnectionFailsWithLanConnectError)
{
    conn_->close();
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(shown(c), "LAN connect error");
    EXPECT_FALSE(c->is_enabled(DEBUG_ID_STOP));
    EXPECT_TRUE(dev_.snapshot().debug_texts.empty());
}

TEST_F(RemoteConsole, DeviceCloseThenStopAndStart)
{
    script({sim::debug_text_frame("up\n")}, 0, true);
    quar_dugx_info* c = open();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(wait_log(c, "up\r\n"));
    // The device closed the connection: the link ends by itself.
    EXPECT_TRUE(pump_until([&] { return c->link().state() == WORKER_ENDED; }));
    ui::test_driver t(*c);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(t.click(DEBUG_ID_STOP));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms);
    ASSERT_TRUE(t.click(DEBUG_ID_START));
    EXPECT_EQ(shown(c), "LAN connect error");
    EXPECT_EQ(c->send_raw("enmodbusdug\r\n"), 0);
}

TEST_F(RemoteConsole, TwoConsolesOnOneConnectionBothShowAllText)
{
    std::vector<sim::bytes> segs;
    std::string all;
    for (int i = 0; i < 30; ++i) {
        // Appended piece by piece: GCC 12's -Wrestrict misreads a
        // concatenation with a temporary in a Release build.
        const std::string n = std::to_string(i);
        std::string l = "r";
        l += n;
        l += '\n';
        segs.push_back(sim::debug_text_frame(l));
        all += 'r';
        all += n;
        all += "\r\n";
    }
    script(segs);
    quar_dugx_info* a = open();
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(wait_log(a, all));
    // The device streams once per start word (a start word while it streams
    // changes nothing); the second console's start runs the script again,
    // which both consoles see.
    pump_until([] { return false; }, 100ms);
    quar_dugx_info* b = open();
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(wait_log(b, all));
    EXPECT_TRUE(wait_log(a, all + all));
    std::string shown_all = all + all;
    for (size_t p; (p = shown_all.find("\r\n")) != std::string::npos;)
        shown_all.erase(p, 1);
    EXPECT_TRUE(wait_shown(a, shown_all, 2s));
}

} // namespace
} // namespace fetest
