// What a kept connection costs whatever its device does: the descriptor is
// released as soon as the device goes, no wait outlives its overall
// deadline, identification has one overall limit, and a reply without data
// bytes is taken safely. The device is the other end of a socket pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "link/link_payload.h"
#include "link/remote_conn.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"
#include "tests/sim/sim_codec.h"
#include "tests/system_support.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

// The events a connection reported, as its reader thread calls them.
struct event_log {
    std::mutex mu;
    std::vector<device_info> identified;
    std::vector<uint64_t> closed;

    remote_conn_events events(int identify_ms = 0)
    {
        remote_conn_events ev;
        ev.identify_ms = identify_ms;
        ev.identified = [this](const std::shared_ptr<remote_conn>&, const device_info& info) {
            std::lock_guard<std::mutex> g(mu);
            identified.push_back(info);
        };
        ev.closed = [this](uint64_t id) {
            std::lock_guard<std::mutex> g(mu);
            closed.push_back(id);
        };
        return ev;
    }
    size_t closed_count()
    {
        std::lock_guard<std::mutex> g(mu);
        return closed.size();
    }
};

class RemoteConnBounds : public ::testing::Test {
protected:
    void open_pair(int identify_ms = 0)
    {
        int tool = -1, dev = -1;
        ASSERT_TRUE(testsupport::stream_socket_pair(&tool, &dev));
        tool_fd = tool;
        device = dev;
        ASSERT_TRUE(testsupport::socket_identity(tool, &tool_id));
        conn = remote_conn::start(tool, log.events(identify_ms));
        ASSERT_TRUE(conn);
    }
    void TearDown() override { drop_pair(); }
    void drop_pair()
    {
        stop_chatter();
        conn.reset();
        if (device >= 0)
            sock_release(device);
        device = -1;
        chatter_stop_ = false;
    }

    // The tool's descriptor number no longer names our socket (closed, or
    // already reused by someone else).
    bool tool_fd_released() const
    {
        uint64_t id = 0;
        return !testsupport::socket_identity(tool_fd, &id) || id != tool_id;
    }
    bool within(std::chrono::milliseconds limit, const std::function<bool()>& pred)
    {
        const auto until = clock_type::now() + limit;
        while (!pred() && clock_type::now() < until)
            std::this_thread::sleep_for(5ms);
        return pred();
    }

    void device_sends_bytes(const sim::bytes& b)
    {
        sock_send_all(device, b.data(), b.size(), &running);
    }
    void device_sends(uint32_t code, std::string_view data = {})
    {
        device_sends_bytes(sim::frame_encode(sim::payload(code, data)));
    }
    // Sends `what` every `period` until stopped (at most 4 s).
    void start_chatter(sim::bytes what, std::chrono::milliseconds period)
    {
        chatter_ = std::thread([this, what, period] {
            const auto until = clock_type::now() + 4s;
            while (!chatter_stop_.load() && clock_type::now() < until) {
                device_sends_bytes(what);
                std::this_thread::sleep_for(period);
            }
        });
    }
    void stop_chatter()
    {
        chatter_stop_ = true;
        if (chatter_.joinable())
            chatter_.join();
    }

    event_log log;
    std::shared_ptr<remote_conn> conn;
    int tool_fd = -1;
    uint64_t tool_id = 0;
    int device = -1;
    link_running running{1};
    std::thread chatter_;
    std::atomic<bool> chatter_stop_{false};
};

// The device closing its end releases the tool's descriptor at once, while
// an operation still holds the connection object; sends and waits on it
// then fail without touching the number.
TEST_F(RemoteConnBounds, PeerGoneReleasesTheDescriptorWhileHeld)
{
    open_pair();
    std::shared_ptr<remote_conn> op = conn; // an operation's copy
    sock_release(device);
    device = -1;
    // The closed event comes after the close; the number is looked at only
    // then, not while the reader may be closing it.
    ASSERT_TRUE(within(1s, [&] { return log.closed_count() == 1; }));
    EXPECT_TRUE(tool_fd_released()) << "descriptor still open after the peer left";
    EXPECT_TRUE(op->closed());
    EXPECT_EQ(op->socket(), -1);
    const uint8_t req[4] = {6, 0, 0, 0};
    EXPECT_EQ(op->send_frame(req, sizeof req, &running), -1);
    uint8_t buf[16];
    size_t n = 1;
    const auto t0 = clock_type::now();
    EXPECT_EQ(op->wait_reply(LINK_RSP_READ_CONFIG, buf, sizeof buf, &n, 5000, &running), -1);
    EXPECT_LT(clock_type::now() - t0, 200ms) << "a wait on a closed connection must fail at once";
    EXPECT_EQ(n, 0u);
    std::lock_guard<std::mutex> g(log.mu);
    EXPECT_EQ(log.closed, std::vector<uint64_t>{op->id()});
}

// A device that keeps sending holds a wait at most four times its time-out,
// counted from the request's send: other messages, another code's reply, or
// frame starts without end.
TEST_F(RemoteConnBounds, EndlessArrivalsEndTheWaitAtTheOverallDeadline)
{
    const struct {
        const char* what;
        sim::bytes bytes;
        std::chrono::milliseconds period;
    } cases[] = {
        {"debug text", sim::frame_encode(sim::payload(LINK_RSP_DEBUG_TEXT, std::string_view("."))), 100ms},
        {"another code's reply", sim::frame_encode(sim::payload(LINK_RSP_READ_VERSION, std::string_view("v"))), 100ms},
        {"0x7E bytes", sim::bytes{0x7E}, 50ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        drop_pair();
        open_pair();
        const uint8_t req[4] = {11, 0, 0, 0};
        const auto t0 = clock_type::now();
        ASSERT_GT(conn->send_frame(req, sizeof req, &running), 0);
        start_chatter(c.bytes, c.period);
        std::this_thread::sleep_for(150ms); // the wait starts well after the send
        uint8_t buf[32];
        size_t n = 0;
        EXPECT_EQ(conn->wait_reply(LINK_RSP_RESTART, buf, sizeof buf, &n, 300, &running), -1);
        const auto took = clock_type::now() - t0;
        EXPECT_GE(took, 1150ms);
        EXPECT_LT(took, 1700ms) << "the wait outlived 4 x 300 ms from the send";
        stop_chatter();
    }
}

// A reply that is only its code, arriving before anyone waits, is held and
// handed over with length 0.
TEST_F(RemoteConnBounds, HeldReplyWithoutDataIsTaken)
{
    open_pair();
    const uint8_t req[4] = {13, 0, 0, 0};
    ASSERT_GT(conn->send_frame(req, sizeof req, &running), 0);
    device_sends(LINK_RSP_READ_VERSION);
    std::this_thread::sleep_for(100ms); // taken by the reader and held
    uint8_t buf[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    size_t n = 9;
    EXPECT_EQ(conn->wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &n, 1000, &running), 1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(sim::bytes(buf, buf + 8), sim::bytes(8, 0));
}

TEST_F(RemoteConnBounds, IdentificationReportsTheDeviceInfo)
{
    open_pair(500);
    uint8_t frame[16];
    ASSERT_EQ(sock_wait_readable(device, 1000), 1);
    const long got = sock_recv(device, frame, sizeof frame);
    EXPECT_EQ(sim::bytes(frame, frame + std::max<long>(got, 0)), (sim::bytes{0x7E, 0x15, 0x00, 0x00, 0x00, 0x7F}));
    std::string info(79, '\0');
    info[40] = '\xC2';
    info.replace(46, 4, "name");
    device_sends(LINK_RSP_DEVICE_INFO, info);
    ASSERT_TRUE(within(1s, [&] {
        std::lock_guard<std::mutex> g(log.mu);
        return log.identified.size() == 1;
    }));
    EXPECT_TRUE(conn->identified());
    std::this_thread::sleep_for(700ms); // past the limit: an identified connection stays
    EXPECT_FALSE(conn->closed());
    std::lock_guard<std::mutex> g(log.mu);
    EXPECT_EQ(log.identified[0].name(), "name");
    EXPECT_TRUE(log.closed.empty());
}

// A device that keeps talking without identifying itself is closed at the
// one overall limit, and its descriptor released.
TEST_F(RemoteConnBounds, IdentificationHasOneOverallLimit)
{
    open_pair(500);
    const auto t0 = clock_type::now();
    start_chatter(sim::frame_encode(sim::payload(LINK_RSP_DEBUG_TEXT, std::string_view("not yet"))), 150ms);
    ASSERT_TRUE(within(2s, [&] { return log.closed_count() == 1; }));
    const auto took = clock_type::now() - t0;
    EXPECT_GE(took, 480ms);
    EXPECT_LT(took, 900ms);
    EXPECT_TRUE(tool_fd_released());
    EXPECT_FALSE(conn->identified());
    std::lock_guard<std::mutex> g(log.mu);
    EXPECT_TRUE(log.identified.empty());
}

} // namespace
