// The incoming-device server against peers that cost it: devices that
// leave, silent and surplus connections, a process out of descriptors and a
// listening socket that fails under it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "link/proto_requests.h"
#include "link/remote_conn.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "tests/link/server_rig.h"
#include "tests/system_support.h"

namespace {

using namespace std::chrono_literals;
using namespace servertest;
using clock_type = std::chrono::steady_clock;

// An honest device that connects in with MAC tag `tag`.
struct honest_device {
    honest_device(uint8_t tag, const std::string& name) : client(dev, rec) { set_info(dev, tag, 0x0A000000u | tag, name); }
    sim::device dev;
    sim::recorder rec;
    sim::connect_in_client client;
};

// Plain connections that say nothing, each taken by the server (being
// identified or refused) before the next connects: a burst would overflow
// a short backlog and wait for the SYN to be sent again.
std::vector<int> silent_connections(server_rig& rig, int count)
{
    std::vector<int> out;
    for (int i = 0; i < count; ++i) {
        const server_counts before = server_connection_counts(rig.s);
        const int s = tcp_connect(rig.server(), 3);
        if (s < 0)
            break;
        out.push_back(s);
        const auto until = clock_type::now() + 1s;
        for (;;) {
            const server_counts now = server_connection_counts(rig.s);
            if (now.identifying + now.refused > before.identifying + before.refused || clock_type::now() > until)
                break;
            std::this_thread::sleep_for(1ms);
        }
    }
    return out;
}

// Whether the tool closed the connection within `limit` (bytes it sent
// before are read and dropped).
bool closed_by_tool(int sock, std::chrono::milliseconds limit)
{
    const auto until = clock_type::now() + limit;
    while (clock_type::now() < until) {
        if (sock_wait_readable(sock, 20) <= 0)
            continue;
        char buf[64];
        if (sock_recv(sock, buf, sizeof buf) <= 0)
            return true;
    }
    return false;
}

// Devices that connect, identify and leave, one after the other with new
// MAC addresses, leave no record, no row and no descriptor behind.
TEST(ServerBounds, DevicesThatLeaveLeaveNothingBehind)
{
    server_rig rig("bounds-churn");
    ASSERT_TRUE(rig.start());
    const size_t before = testsupport::open_descriptor_count();
    for (uint8_t i = 1; i <= 30; ++i) {
        SCOPED_TRACE(static_cast<int>(i));
        honest_device d(i, "churn");
        ASSERT_TRUE(d.client.start(rig.server()));
        ASSERT_TRUE(rig.rows_become(1));
        d.client.stop();
        ASSERT_TRUE(rig.rows_become(0)) << "the row of a device that left stays";
        EXPECT_EQ(rig.devices.size(), 0u);
    }
    const auto until = clock_type::now() + 2s;
    while (testsupport::open_descriptor_count() > before && clock_type::now() < until)
        std::this_thread::sleep_for(10ms);
    EXPECT_LE(testsupport::open_descriptor_count(), before);
    EXPECT_EQ(server_connection_counts(rig.s).kept, 0u);
}

// An operation that took the record before the device left fails at once,
// and the other device's row stays.
TEST(ServerBounds, OperationOnADeviceThatLeftFailsAtOnce)
{
    server_rig rig("bounds-gone-op");
    ASSERT_TRUE(rig.start());
    honest_device stays(1, "stays"), leaves(2, "leaves");
    ASSERT_TRUE(stays.client.start(rig.server()));
    ASSERT_TRUE(rig.rows_become(1));
    ASSERT_TRUE(leaves.client.start(rig.server()));
    ASSERT_TRUE(rig.rows_become(2));
    std::optional<device_record> held = find_device_record(DEVICE_MODE_REMOTE, mac(2), rig.devices);
    ASSERT_TRUE(held && held->conn);

    leaves.client.stop();
    ASSERT_TRUE(rig.rows_become(1));
    EXPECT_EQ(rig.view.rows[0][VIEW_COL_NAME], "stays");
    EXPECT_FALSE(find_device_record(DEVICE_MODE_REMOTE, mac(2), rig.devices));
    EXPECT_TRUE(held->conn->closed());
    link_running running{1};
    const auto t0 = clock_type::now();
    EXPECT_EQ(proto_run_line(*held->conn, &running, "uptime"), -1);
    EXPECT_LT(clock_type::now() - t0, 200ms);
    EXPECT_TRUE(leaves.dev.snapshot().run_lines.empty());
}

// Ten silent peers do not keep an honest device waiting: each connection is
// identified on its own reader, so accept takes the next one at once.
TEST(ServerBounds, SilentPeersDoNotDelayAnHonestDevice)
{
    server_rig rig("bounds-silent");
    ASSERT_TRUE(rig.start());
    std::vector<int> mute = silent_connections(rig, 10);
    ASSERT_EQ(mute.size(), 10u);
    honest_device d(3, "honest");
    const auto t0 = clock_type::now();
    ASSERT_TRUE(d.client.start(rig.server()));
    EXPECT_TRUE(rig.rows_become(1, 2s));
    EXPECT_LT(clock_type::now() - t0, 500ms);
    EXPECT_EQ(server_connection_counts(rig.s).identifying, 10u);
    for (int s : mute)
        sock_release(s);
}

// Over the bounds a connection is closed at once and counted in the status
// line; the server goes on within them.
TEST(ServerBounds, ConnectionsOverTheBoundsAreRefusedAtOnce)
{
    server_rig rig("bounds-identifying");
    rig.s.cfg.identify_ms = 30000; // the silent peers keep their places until the test closes them
    ASSERT_TRUE(rig.start());
    std::vector<int> socks = silent_connections(rig, 32);
    ASSERT_EQ(socks.size(), 32u);
    ASSERT_TRUE(rig.view.pump_until([&] { return server_connection_counts(rig.s).identifying == 32; }, 2s));
    std::vector<int> extra = silent_connections(rig, 3);
    ASSERT_EQ(extra.size(), 3u);
    for (int s : extra)
        EXPECT_TRUE(closed_by_tool(s, 500ms)) << "a connection over the bound of 32 was kept";
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.has_status("LAN 服务器连接过多, 已拒绝 3"); }, 1s));
    const server_counts c = server_connection_counts(rig.s);
    EXPECT_EQ(c.identifying, 32u);
    EXPECT_EQ(c.refused, 3u);
    for (int s : extra)
        sock_release(s);
    for (int s : socks)
        sock_release(s);
    // Peers that went are no longer counted; a device gets in again.
    ASSERT_TRUE(rig.view.pump_until([&] { return server_connection_counts(rig.s).identifying == 0; }, 2s));
    honest_device d(4, "after");
    ASSERT_TRUE(d.client.start(rig.server()));
    EXPECT_TRUE(rig.rows_become(1));
}

// Devices that power up together may find every identification place
// taken for a moment: a connection waits for a place before it is refused.
TEST(ServerBounds, ConnectionWaitsBrieflyForAnIdentificationPlace)
{
    server_rig rig("bounds-grace");
    rig.s.cfg.max_identifying = 2;
    rig.s.cfg.identify_grace_ms = 1000;
    ASSERT_TRUE(rig.start());
    std::vector<int> socks = silent_connections(rig, 2);
    ASSERT_EQ(socks.size(), 2u);
    ASSERT_TRUE(rig.view.pump_until([&] { return server_connection_counts(rig.s).identifying == 2; }, 2s));
    honest_device d(5, "waits");
    ASSERT_TRUE(d.client.start(rig.server()));
    rig.view.pump_for(50ms);
    sock_release(socks[0]); // one place comes free
    EXPECT_TRUE(rig.rows_become(1, 2s));
    EXPECT_EQ(server_connection_counts(rig.s).refused, 0u);
    sock_release(socks[1]);
}

// A burst the kernel's queue hands over at once: while identifications
// keep freeing places, the connections behind them wait on past the grace
// and all get in, also when each device takes longer than the grace to
// answer, and when a silent peer holds one of the places all along.
TEST(ServerBounds, ABurstWaitsWhilePlacesKeepComingFree)
{
    struct burst_case {
        const char* key;
        int answer_ms;  // each device's delay before it says who it is
        int grace_ms;   // identify_grace_ms
        size_t places;  // max_identifying
        int silent;     // peers that take places first and never answer
    };
    // Eight devices through two free places: four rounds of answers, the
    // whole burst several times the grace.
    const burst_case cases[] = {
        {"bounds-burst", 40, 100, 2, 0},
        {"bounds-burst-slow", 150, 50, 2, 0},
        {"bounds-burst-held", 150, 50, 3, 1},
    };
    for (const burst_case& c : cases) {
        SCOPED_TRACE(c.key);
        server_rig rig(c.key);
        rig.s.cfg.max_identifying = c.places;
        rig.s.cfg.identify_grace_ms = c.grace_ms;
        ASSERT_TRUE(rig.start());
        std::vector<int> mute = silent_connections(rig, c.silent);
        ASSERT_EQ(mute.size(), static_cast<size_t>(c.silent));
        std::vector<std::unique_ptr<honest_device>> devs;
        for (uint8_t i = 1; i <= 8; ++i) {
            devs.push_back(std::make_unique<honest_device>(i, "burst"));
            sim::fault slow;
            slow.on_code = sim::SIM_CMD_DEVICE_INFO;
            slow.delay_ms = c.answer_ms;
            devs.back()->client.faults().add(slow);
        }
        for (auto& d : devs)
            ASSERT_TRUE(d->client.start(rig.server()));
        EXPECT_TRUE(rig.rows_become(8, 3s));
        EXPECT_EQ(server_connection_counts(rig.s).refused, 0u);
        for (int s : mute)
            sock_release(s);
    }
}

TEST(ServerBounds, KeptConnectionsAreBounded)
{
    server_rig rig("bounds-kept");
    rig.s.cfg.max_kept = 3;
    ASSERT_TRUE(rig.start());
    std::vector<std::unique_ptr<honest_device>> devs;
    for (uint8_t i = 1; i <= 3; ++i) {
        devs.push_back(std::make_unique<honest_device>(i, "kept"));
        ASSERT_TRUE(devs.back()->client.start(rig.server()));
        ASSERT_TRUE(rig.rows_become(i));
    }
    honest_device surplus(9, "surplus");
    ASSERT_TRUE(surplus.client.start(rig.server()));
    EXPECT_TRUE(surplus.client.wait_ended(500ms)) << "a fourth kept connection over the bound of 3";
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.has_status("LAN 服务器连接过多, 已拒绝 1"); }, 1s));
    EXPECT_EQ(rig.view.rows.size(), 3u);
    EXPECT_EQ(surplus.rec.conn(surplus.client.record_index()).raw, sim::bytes{});

    devs[0]->client.stop();
    ASSERT_TRUE(rig.rows_become(2));
    honest_device next(10, "next");
    ASSERT_TRUE(next.client.start(rig.server()));
    EXPECT_TRUE(rig.rows_become(3));
}

// A listening socket that fails with no stop request ends the server: the
// status line says so and Start/Stop show it stopped.
TEST(ServerBounds, ServerEndingOnItsOwnShowsItStopped)
{
    server_rig rig("bounds-ended");
    ASSERT_TRUE(rig.start());
    {
        std::lock_guard<std::mutex> lock(rig.s.listen_mu);
        ASSERT_GT(rig.s.listen_sock, 0);
    }
    // The socket fails by being shut down. On Windows that fails only an
    // accept already waiting on it (its call is cancelled), so the shutdown
    // is repeated until the server has ended, not made once before it may
    // have reached its accept.
    const auto fail_listening = [&] {
        std::lock_guard<std::mutex> lock(rig.s.listen_mu);
        if (rig.s.listen_sock > 0)
            sock_shutdown(rig.s.listen_sock);
    };
    // Bounds for a loaded machine (a 2-core one under Wine took over 2 s).
    EXPECT_TRUE(rig.view.pump_until(
        [&] {
            fail_listening();
            return rig.view.has_status("LAN 服务器网络错误");
        },
        10s));
    EXPECT_TRUE(rig.view.pump_until(
        [&] { return rig.view.start_button.value_or(false) && !rig.view.stop_button.value_or(false); }, 5s));
    EXPECT_TRUE(rig.view.port_edit.value_or(false));
    EXPECT_EQ(rig.s.server_ctx.state.load(), WORKER_ENDED);
    // Start works again.
    EXPECT_TRUE(rig.start());
}

} // namespace
