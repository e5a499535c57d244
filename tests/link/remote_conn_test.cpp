// The kept connection's reader: routing of replies, held replies, several
// waiters, the wait's time-out, debug subscribers, close and lifetime. The
// device side is the other end of a socket pair, written frame by frame
// with the simulated device's codec.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "link/link_payload.h"
#include "link/remote_conn.h"
#include "platform/net/net_stream.h"
#include "tests/sim/sim_codec.h"
#include "tests/system_support.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

class RemoteConn : public ::testing::Test {
protected:
    void SetUp() override
    {
        int sv[2];
        ASSERT_TRUE(testsupport::stream_socket_pair(&sv[0], &sv[1]));
        // The tool end goes to the connection; TearDown releases only the device end, so the tool
        // end is left to the connection.
        conn = remote_conn::start(sv[0]);
        fd = sv[0];
        device = sv[1];
        ASSERT_TRUE(conn);
    }
    void TearDown() override
    {
        conn.reset();
        // Tests that release the device end themselves set device to -1, so this check keeps it
        // from being released a second time.
        if (device >= 0)
            sock_release(device);
    }

    void device_sends(uint32_t code, std::string_view data)
    {
        const sim::bytes f = sim::frame_encode(sim::payload(code, data));
        // A local flag held at 1 serves as sock_send_all's running flag; the assertion requires
        // the whole frame to go out in one call.
        const std::atomic<int32_t> sending{1};
        ASSERT_EQ(sock_send_all(device, f.data(), f.size(), &sending), static_cast<int>(f.size()));
    }
    // What the tool sent, waiting up to `limit` for the first bytes.
    sim::bytes device_reads(std::chrono::milliseconds limit)
    {
        sim::bytes out;
        // Gives an empty result on time-out. A single read is taken, so it may hold only part of
        // what was sent. A read of 0 bytes (end of stream) also leaves it empty, which
        // CloseEndsWaitsWhileAnOperationStillHoldsIt relies on.
        if (sock_wait_readable(device, static_cast<int>(limit.count())) <= 0)
            return out;
        uint8_t buf[4096];
        const long n = sock_recv_now(device, buf, sizeof buf);
        if (n > 0)
            out.assign(buf, buf + n);
        return out;
    }
    std::string wait_text(uint32_t code, int ms, int* result)
    {
        uint8_t buf[256];
        size_t n = 0;
        *result = conn->wait_reply(code, buf, sizeof buf, &n, ms, &running);
        // Builds the text from the n bytes the wait reported. n starts at 0, so a wait that leaves
        // it unset yields an empty string.
        return std::string(reinterpret_cast<char*>(buf), n);
    }

    std::shared_ptr<remote_conn> conn;
    int fd = -1;
    int device = -1;
    link_running running{1};
};

TEST_F(RemoteConn, ReplyThatArrivesBeforeTheWaitIsHeldForIt)
{
    const uint8_t req[4] = {13, 0, 0, 0};
    ASSERT_GT(conn->send_frame(req, sizeof req, &running), 0);
    // The four request bytes appear unchanged between the frame's first byte (0x7E) and its last
    // byte (0x7F).
    EXPECT_EQ(device_reads(1s), (sim::bytes{0x7E, 0x0D, 0x00, 0x00, 0x00, 0x7F}));
    device_sends(LINK_RSP_READ_VERSION, "V1.2");
    std::this_thread::sleep_for(100ms); // the reader has taken it before anyone waits
    int r = 0;
    EXPECT_EQ(wait_text(LINK_RSP_READ_VERSION, 1000, &r), "V1.2");
    EXPECT_EQ(r, 1);
}

// The "stale" reply arrives and is held before any request. Sending the request drops it, so the
// wait gets "fresh" and not the held text.
TEST_F(RemoteConn, HeldReplyOfAnEarlierRequestIsDroppedBySendingItAgain)
{
    device_sends(LINK_RSP_READ_VERSION, "stale");
    std::this_thread::sleep_for(100ms);
    const uint8_t req[4] = {13, 0, 0, 0};
    ASSERT_GT(conn->send_frame(req, sizeof req, &running), 0);
    device_sends(LINK_RSP_READ_VERSION, "fresh");
    int r = 0;
    EXPECT_EQ(wait_text(LINK_RSP_READ_VERSION, 1000, &r), "fresh");
    EXPECT_EQ(r, 1);
}

TEST_F(RemoteConn, EachWaiterGetsTheReplyForItsCode)
{
    int r1 = 0, r2 = 0;
    std::string t1, t2;
    // Two threads wait on different codes at the same time. The replies are then sent in the
    // opposite order to the waits, so each result shows routing by code, not by arrival.
    std::thread a([&] { t1 = wait_text(LINK_RSP_READ_CONFIG, 2000, &r1); });
    std::thread b([&] { t2 = wait_text(LINK_RSP_READ_VERSION, 2000, &r2); });
    std::this_thread::sleep_for(100ms);
    device_sends(LINK_RSP_READ_VERSION, "version");
    device_sends(LINK_RSP_READ_CONFIG, "config");
    a.join();
    b.join();
    EXPECT_EQ(r1, 1);
    EXPECT_EQ(t1, "config");
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(t2, "version");
}

// Five ticks 150 ms apart take 750 ms, longer than the 400 ms time-out. The reply still arrives
// because each tick restarts the time-out and every gap is under 400 ms.
TEST_F(RemoteConn, WaitTimeOutStartsAgainWithEveryArrival)
{
    std::thread chatter([&] {
        for (int i = 0; i < 5; ++i) {
            std::this_thread::sleep_for(150ms);
            device_sends(LINK_RSP_DEBUG_TEXT, "tick");
        }
        device_sends(LINK_RSP_RESTART, "\x01");
    });
    int r = 0;
    const auto t0 = clock_type::now();
    const std::string got = wait_text(LINK_RSP_RESTART, 400, &r);
    chatter.join();
    // The failure message adds the elapsed milliseconds.
    EXPECT_EQ(r, 1) << "after " << std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count();
    EXPECT_EQ(got, "\x01");
}

TEST_F(RemoteConn, SilenceEndsTheWaitAfterItsTime)
{
    int r = 0;
    const auto t0 = clock_type::now();
    wait_text(LINK_RSP_RESTART, 300, &r);
    const auto took = clock_type::now() - t0;
    EXPECT_EQ(r, -1);
    // The lower bound of 280 ms leaves room for timer slack below the requested 300 ms.
    EXPECT_GE(took, 280ms);
    EXPECT_LT(took, 1000ms);
}

TEST_F(RemoteConn, DebugTextGoesToEverySubscriber)
{
    std::mutex mu;
    std::vector<std::string> a, b;
    const int ida = conn->subscribe_debug([&](const uint8_t* d, size_t n) {
        std::lock_guard<std::mutex> g(mu);
        a.emplace_back(reinterpret_cast<const char*>(d), n);
    });
    conn->subscribe_debug([&](const uint8_t* d, size_t n) {
        std::lock_guard<std::mutex> g(mu);
        b.emplace_back(reinterpret_cast<const char*>(d), n);
    });
    // "one" is sent before the version reply. The wait still returns only "v", so debug text never
    // satisfies a waiter.
    device_sends(LINK_RSP_DEBUG_TEXT, "one");
    // A waiter for the version is not woken by debug text.
    int r = 0;
    device_sends(LINK_RSP_READ_VERSION, "v");
    EXPECT_EQ(wait_text(LINK_RSP_READ_VERSION, 1000, &r), "v");
    // After ida is removed, only b should see "two". Because frames on the one stream are handled
    // in order, the wait for "w" returns only after "two" has been delivered, so the lists are
    // complete when checked.
    conn->unsubscribe_debug(ida);
    device_sends(LINK_RSP_DEBUG_TEXT, "two");
    device_sends(LINK_RSP_READ_VERSION, "w");
    EXPECT_EQ(wait_text(LINK_RSP_READ_VERSION, 1000, &r), "w");
    std::lock_guard<std::mutex> g(mu);
    EXPECT_EQ(a, std::vector<std::string>{"one"});
    EXPECT_EQ(b, (std::vector<std::string>{"one", "two"}));
}

TEST_F(RemoteConn, CloseEndsWaitsWhileAnOperationStillHoldsIt)
{
    int r = 0;
    auto took = clock_type::duration{};
    std::thread waiter([&] {
        const auto t0 = clock_type::now();
        wait_text(LINK_RSP_READ_CONFIG, 10000, &r);
        took = clock_type::now() - t0;
    });
    std::this_thread::sleep_for(100ms);
    std::shared_ptr<remote_conn> op = conn; // an operation still holds it
    // The close comes while op still holds a reference. The waiter's 10 s wait must end within 500
    // ms with -1.
    conn->close();
    waiter.join();
    EXPECT_EQ(r, -1);
    EXPECT_LT(took, 500ms);
    EXPECT_EQ(op->socket(), -1);
    EXPECT_TRUE(op->closed());
    const uint8_t req[4] = {6, 0, 0, 0};
    EXPECT_EQ(op->send_frame(req, sizeof req, &running), -1);
    // An empty read means end of stream or no bytes within 500 ms; either way the refused send
    // wrote nothing.
    EXPECT_TRUE(device_reads(500ms).empty()); // EOF, nothing sent
}

TEST_F(RemoteConn, PeerClosingEndsTheWait)
{
    int r = 0;
    std::thread waiter([&] { wait_text(LINK_RSP_READ_CONFIG, 10000, &r); });
    std::this_thread::sleep_for(100ms);
    sock_release(device);
    device = -1;
    waiter.join();
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(conn->closed());
}

TEST_F(RemoteConn, LastReferenceLetGoInsideADebugHandler)
{
    std::atomic<bool> done{false};
    std::weak_ptr<remote_conn> watch = conn;
    std::shared_ptr<remote_conn> holder = std::move(conn);
    holder->subscribe_debug([&](const uint8_t*, size_t) {
        // This runs on the reader thread and drops the last reference from inside the connection's
        // own handler. The expired weak pointer then shows the object was destroyed.
        holder.reset(); // the reader itself lets go of the last reference
        done = true;
    });
    device_sends(LINK_RSP_DEBUG_TEXT, "bye");
    const auto t0 = clock_type::now();
    while (!done && clock_type::now() - t0 < 2s)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(done);
    EXPECT_TRUE(watch.expired());
}

} // namespace
