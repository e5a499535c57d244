// The overall deadline of a command wait: a device that keeps sending
// (trickled bytes, other replies, endless frame starts) cannot hold a wait
// past four time-outs, while the per-arrival restart still lets a slow but
// live device answer later than one time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "link/command_link.h"
#include "link/link_timeouts.h"
#include "link/link_payload.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "link/worker_ctx.h"
#include "link/reply_deadline.h"
#include "platform/net/sock.h"
#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_codec.h"

namespace {

using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;
using sim::bytes;

// A device that, after reading the request, runs `script` on its stream
// until it returns false or the test ends (bounded by the script).
class hostile_device {
public:
    using script_fn = std::function<void(sim::stream&, const std::atomic<bool>& stop)>;
    explicit hostile_device(script_fn script)
        : acc_(rec_, "hostile", [script](sim::stream& s, const std::atomic<bool>& stop) {
              bytes request;
              if (s.read_frame(&request, stop))
                  script(s, stop);
          })
    {
    }
    ~hostile_device() { acc_.stop(); }
    bool start(const char* key) { return acc_.start(std::string("local-wait/") + key, LINK_PORT); }
    ipv4_endpoint address() const { return acc_.address(); }

private:
    sim::recorder rec_;
    sim::acceptor acc_;
};

// Sends `chunk` every `every` until 3 s have passed: long enough that a
// wait without an overall deadline clearly outlives the test's bound.
hostile_device::script_fn every(std::chrono::milliseconds period, bytes chunk)
{
    return [period, chunk](sim::stream& s, const std::atomic<bool>& stop) {
        const auto end = clock_type::now() + 3s;
        while (!stop.load() && clock_type::now() < end) {
            if (!s.write(chunk, sim::segmenting::whole))
                return;
            std::this_thread::sleep_for(period);
        }
    };
}

struct wait_result {
    int rc;
    std::chrono::milliseconds took;
    std::string data;
};

wait_result version_wait(const ipv4_endpoint& addr, int timeout_ms)
{
    auto conn = local_link_conn::connect(addr, 2);
    if (!conn)
        return {-2, {}, {}};
    link_running running{1};
    const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
    if (conn->send_frame(cmd.data(), cmd.size(), &running) <= 0)
        return {-3, {}, {}};
    uint8_t buf[64];
    size_t len = 0;
    const auto t0 = clock_type::now();
    int rc = conn->wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &len, timeout_ms, &running);
    return {rc, std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0),
            std::string(reinterpret_cast<char*>(buf), len)};
}

TEST(LocalWait, DeviceThatKeepsSendingCannotHoldTheWait)
{
    constexpr int timeout_ms = 150; // overall deadline 600 ms
    bytes endless_frame_starts(512, 0x7E);
    struct row {
        const char* what;
        hostile_device::script_fn script;
    };
    const row rows[] = {
        // One byte of a frame that never ends, well inside each time-out.
        {"trickled bytes", every(50ms, bytes{0x7E})},
        // Another code's reply, over and over.
        {"other replies", every(100ms, sim::frame_encode(sim::payload(LINK_RSP_READ_CONFIG, bytes{1, 2})))},
        // Frame starts without pause: the socket is readable all the time.
        {"0x7E without end", every(1ms, endless_frame_starts)},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        hostile_device dev(c.script);
        ASSERT_TRUE(dev.start(c.what));
        const wait_result r = version_wait(dev.address(), timeout_ms);
        EXPECT_EQ(r.rc, -1);
        EXPECT_GE(r.took, std::chrono::milliseconds(timeout_ms * REPLY_OVERALL_FACTOR - 20));
        EXPECT_LT(r.took, 1500ms);
    }
}

TEST(LocalWait, ArrivalsStillExtendTheWaitBeforeTheDeadline)
{
    // Other replies every 100 ms, then the awaited one at about 850 ms: past
    // one 400 ms time-out, inside the 1600 ms deadline (gaps far below the
    // time-out, so a loaded machine does not end the wait early).
    hostile_device dev([](sim::stream& s, const std::atomic<bool>& stop) {
        for (int i = 0; i < 8 && !stop.load(); ++i) {
            std::this_thread::sleep_for(100ms);
            s.write(sim::frame_encode(sim::payload(LINK_RSP_READ_CONFIG, bytes{9})), sim::segmenting::whole);
        }
        std::this_thread::sleep_for(50ms);
        s.write(sim::frame_encode(sim::payload(LINK_RSP_READ_VERSION, std::string_view("V9"))), sim::segmenting::whole);
        std::this_thread::sleep_for(200ms);
    });
    ASSERT_TRUE(dev.start("slow but alive"));
    const wait_result r = version_wait(dev.address(), 400);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.data, "V9");
    EXPECT_GT(r.took, 500ms);
}

TEST(LocalWait, PasswordChangeEndsOnItsDeadline)
{
    // The password change runs on the user-interface thread: with a device
    // that keeps sending other replies it still fails, in time.
    link_options o;
    o.timeouts.change_password_ms = 150;
    hostile_device dev(every(60ms, sim::frame_encode(sim::payload(LINK_RSP_READ_VERSION, bytes{1}))));
    ASSERT_TRUE(dev.start("ui commands"));
    auto conn = local_link_conn::connect(dev.address(), 2, o);
    ASSERT_TRUE(conn);
    link_running running{1};
    const uint8_t change[PASSWORD_CHANGE_DATA_SIZE] = {};
    const auto t0 = clock_type::now();
    EXPECT_EQ(proto_change_password(*conn, &running, change), -1);
    EXPECT_LT(clock_type::now() - t0, 1500ms);
}

} // namespace
