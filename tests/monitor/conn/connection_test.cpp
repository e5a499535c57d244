// Connect, Disconnect and the receive thread against the simulated module:
// the endpoint texts, failures, the info request, a lost connection, and
// stopping while the module streams, a flood dispatched whole and in order.
#include <atomic>
#include <thread>

#include "monitor/conn/monitor_conn.h"
#include "monitor/session/monitor_session.h"
#include "tests/monitor/monitor_fixture.h"

namespace montest {
namespace {

using namespace std::chrono_literals;

class MonitorConnection : public monitor_test {
protected:
    std::string status() { return drv().text(MON_ID_STATUS); }
    bool connected_buttons() { return !drv().enabled(MON_ID_CONNECT) && drv().enabled(MON_ID_DISCONNECT); }
    bool idle_buttons() { return drv().enabled(MON_ID_CONNECT) && !drv().enabled(MON_ID_DISCONNECT); }
    std::string port_text() { return std::to_string(mod_.address().port); }
};

TEST_F(MonitorConnection, EndpointTextsAreReadAsTheDialogAlwaysDid)
{
    const uint32_t a = mod_.address().addr;
    const int b0 = static_cast<int>(a >> 24), b1 = static_cast<int>(a >> 16 & 255), b2 = static_cast<int>(a >> 8 & 255),
              b3 = static_cast<int>(a & 255);
    const struct {
        std::string address, port, status;
    } cases[] = {
        {"1.2.3", port_text(), "Connect IP Error"},
        {"", port_text(), "Connect IP Error"},
        {ip_text(mod_.address()), "65536", "Connect Port Error"},
        {ip_text(mod_.address()), "", "Connect Port Error"},
        {ip_text(mod_.address()), "abc", "Connect Port Error"},
        // Only the low 8 bits of each number count: 127+256.0+256.a+256.b+256.
        {std::to_string(b0 + 256) + "." + std::to_string(b1 + 256) + "." + std::to_string(b2 + 256) + "." +
             std::to_string(b3 + 256),
         std::to_string(65536 + mod_.address().port), "Connect OK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " " + c.port);
        ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, c.address));
        ASSERT_TRUE(drv().set_text(MON_ID_PORT, c.port));
        ASSERT_TRUE(drv().click(MON_ID_CONNECT));
        EXPECT_EQ(status(), c.status);
    }
    EXPECT_TRUE(connected_buttons());
    ASSERT_TRUE(mod_.wait_connections(1, 2s));
    // The receive thread's first act: the info request for "Main".
    ASSERT_TRUE(wait_frames(1));
    EXPECT_EQ(frames()[0], (sim::bytes{11, 0}));
}

TEST_F(MonitorConnection, ClosedPortFailsQuicklyAndRestoresTheButtons)
{
    ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, ip_text(mod_.address())));
    ASSERT_TRUE(drv().set_text(MON_ID_PORT, "1"));
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(drv().click(MON_ID_CONNECT));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_EQ(status(), "Connect Failed");
    EXPECT_EQ(session().conn.state.load(), -1);
    EXPECT_EQ(session().conn.sock.load(), -1);
    EXPECT_TRUE(idle_buttons());
    EXPECT_FALSE(monitor_connected(session().conn));
}

TEST_F(MonitorConnection, InfoRequestsFollowTheSelector)
{
    // Not connected: only the text.
    ASSERT_TRUE(drv().select_combo(MON_ID_MODULE, 3));
    EXPECT_EQ(drv().text(MON_ID_INFO), "Get ...");
    EXPECT_EQ(session().selected_module, 3);
    ASSERT_TRUE(connect());
    EXPECT_EQ(frames().back(), (sim::bytes{35, 2, 2, 1}));
    ASSERT_TRUE(drv().select_combo(MON_ID_MODULE, 0));
    ASSERT_TRUE(wait_frames(2));
    ASSERT_TRUE(drv().click(MON_ID_HW_VERSION));
    ASSERT_TRUE(wait_frames(3));
    EXPECT_EQ(frames(), (std::vector<sim::bytes>{{35, 2, 2, 1}, {11, 0}, {11, 0}}));
    // The reply of the module shows in the info line.
    EXPECT_TRUE(pump_until([&] { return drv().text(MON_ID_INFO).rfind("RK7304-V1.2.3/I1-I20", 0) == 0; }))
        << drv().text(MON_ID_INFO);
    EXPECT_EQ(session().module_type, 12);
}

TEST_F(MonitorConnection, DisconnectWhileStreamingEndsWithinASliceAndLeavesOneReader)
{
    ASSERT_TRUE(connect_as(12));
    mod_.start_stream([](uint64_t seq) { return sim::mon_values16(143, 0, {static_cast<int16_t>(seq % 1000)}); },
                      10ms);
    ASSERT_TRUE(pump_until([&] { return mod_.streamed() > 5 && dispatched_ > 5; }));

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(drv().click(MON_ID_DISCONNECT));
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(took, 150ms);
    EXPECT_EQ(status(), "Disconnect...");
    EXPECT_EQ(session().conn.state.load(), -1);
    EXPECT_FALSE(session().conn.thread.joinable());
    EXPECT_TRUE(idle_buttons());
    EXPECT_TRUE(rec_.wait_for([](const auto& conns) { return conns.size() == 1 && conns[0].closed; }, 2s));
    // No loss message comes after the stop the user asked for.
    drv().pump(50);
    EXPECT_EQ(status(), "Disconnect...");

    // Connect again: one connection, one reader, values keep coming.
    ASSERT_TRUE(drv().click(MON_ID_CONNECT));
    EXPECT_EQ(status(), "Connect OK");
    ASSERT_TRUE(mod_.wait_connections(1, 2s));
    EXPECT_EQ(mod_.open_connections(), 1u);
    const size_t seen = dispatched_;
    EXPECT_TRUE(pump_until([&] { return dispatched_ > seen + 5; }));
    mod_.stop_stream();
}

TEST_F(MonitorConnection, ModuleClosingIsReportedAndDisconnects)
{
    ASSERT_TRUE(connect());
    mod_.close_connections();
    EXPECT_TRUE(pump_until([&] { return status() == "TCP Disconnected 2..."; })) << status();
    EXPECT_TRUE(pump_until([&] { return idle_buttons(); }));
    EXPECT_EQ(session().conn.state.load(), -1);
    EXPECT_FALSE(session().conn.thread.joinable());
    // A request now reports that nothing is connected.
    EXPECT_EQ(monitor_send_frame(session().conn, 2, sim::bytes{11, 0}.data()), -1);
}

TEST_F(MonitorConnection, FailedThreadStartClosesTheSocket)
{
    session().conn.timeouts.fail_thread_start = true;
    ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, ip_text(mod_.address())));
    ASSERT_TRUE(drv().set_text(MON_ID_PORT, port_text()));
    ASSERT_TRUE(drv().click(MON_ID_CONNECT));
    EXPECT_EQ(status(), "Connect Failed");
    EXPECT_TRUE(idle_buttons());
    EXPECT_EQ(session().conn.state.load(), -1);
    EXPECT_TRUE(rec_.wait_for([](const auto& conns) { return conns.size() == 1 && conns[0].closed; }, 2s));
}

TEST_F(MonitorConnection, ClosingTheDialogWhileStreamingEndsCleanly)
{
    ASSERT_TRUE(connect_as(12));
    mod_.start_stream([](uint64_t) { return sim::mon_values16(143, 0, std::vector<int16_t>(32, 1000)); },
                      std::chrono::microseconds(0));
    ASSERT_TRUE(pump_until([&] { return dispatched_ > 20; }));
    const auto t0 = std::chrono::steady_clock::now();
    close_dialog();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms);
    EXPECT_EQ(session().conn.state.load(), -1);
    EXPECT_FALSE(session().conn.thread.joinable());
    mod_.stop_stream();
}

TEST_F(MonitorConnection, AFloodIsDispatchedWholeInOrderAndWhatFollowsStillComes)
{
    ASSERT_TRUE(connect_as(12));
    // 20,000 frames in one write, each with its number in CH01: far more
    // than one slice of the window takes, so they come out over many
    // slices, and must come out one by one, in order, none lost between
    // slices; a frame after the flood must still be reported on its own.
    constexpr int FLOOD = 20000;
    std::vector<int> seen;
    session().frame_observer = [&](const uint8_t* f, size_t len) {
        if (len >= 6 && f[0] == 143)
            seen.push_back(static_cast<int16_t>(f[4] << 8 | f[5]));
    };
    sim::bytes flood;
    for (int i = 0; i < FLOOD; ++i) {
        const sim::bytes f = sim::frame_encode(sim::mon_values16(143, 0, {static_cast<int16_t>(i)}));
        flood.insert(flood.end(), f.begin(), f.end());
    }
    // The write blocks until the window has read its way through: from a
    // thread of its own while this one runs the window.
    std::atomic<bool> pushed{false};
    std::thread pusher([&] { pushed = mod_.push_raw({flood}); });
    const bool all = pump_until([&] { return seen.size() >= static_cast<size_t>(FLOOD); }, 20s);
    if (!all)
        session().conn.close(); // the write fails and the thread ends
    pusher.join();
    ASSERT_TRUE(all) << seen.size() << " of " << FLOOD;
    EXPECT_TRUE(pushed);
    ASSERT_TRUE(mod_.push(sim::mon_values16(143, 0, {-7})));
    ASSERT_TRUE(pump_until([&] { return seen.size() >= FLOOD + 1u; }, 3s));
    drv().pump(20);
    ASSERT_EQ(seen.size(), FLOOD + 1u);
    for (int i = 0; i < FLOOD; ++i)
        ASSERT_EQ(seen[static_cast<size_t>(i)], i);
    EXPECT_EQ(seen.back(), -7);
}

TEST_F(MonitorConnection, OverlongFrameOnTheWireIsNotDispatched)
{
    ASSERT_TRUE(connect_as(12));
    // 5000 decoded bytes whose tail looks like an AI frame for CH01, then a
    // good frame for CH02 in reads of their own.
    sim::bytes big{0x7E};
    big.insert(big.end(), 5000 - 6, 0x01);
    const sim::bytes tail = sim::mon_values16(143, 0, {1000});
    big.insert(big.end(), tail.begin(), tail.end());
    big.push_back(0x7F);
    const size_t before = dispatched_;
    ASSERT_TRUE(mod_.push_raw({big, sim::frame_encode(sim::mon_values16(143, 1, {2000}))}));
    ASSERT_TRUE(pump_until([&] { return dispatched_ >= before + 1; }));
    drv().pump(20);
    EXPECT_EQ(dispatched_, before + 1);
    EXPECT_EQ(aiq().text(aiq_value_ids[0]), "0.000");
    EXPECT_EQ(aiq().text(aiq_value_ids[1]), "2.000,");
}

} // namespace
} // namespace montest
