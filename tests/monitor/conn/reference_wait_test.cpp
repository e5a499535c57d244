// The short reference connection and the synchronous sample wait against a
// simulated reference device: endpoint failures, the answer found among
// other frames, the limit on other frames, silence, and a reply whose
// length byte is wrong.
#include <atomic>
#include <thread>

#include "link/module_port.h"
#include "monitor/conn/monitor_conn.h"
#include "monitor/conn/reference_exchange.h"
#include "monitor/windows/monitor_connect.h"
#include "platform/net/net.h"
#include "platform/net/sock.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/system_support.h"

namespace montest {
namespace {

using namespace std::chrono_literals;

// Each test gets a running simulated reference module whose received frames go to ref_rec_, and
// the dialog's address and port edits are pointed at it, so open() and request() reach it unless a
// test rewrites those edits.
class ReferenceWait : public monitor_test {
protected:
    void SetUp() override
    {
        // The base SetUp runs first; if start_reference fails, ASSERT_TRUE ends SetUp early with
        // ref_ left null, which is why TearDown checks it.
        monitor_test::SetUp();
        ref_ = start_reference(ref_rec_, "ref");
        ASSERT_TRUE(ref_);
        // These two texts are all that open() reads to find the device, so every test starts out
        // aimed at the live simulator.
        dlg().set_text(MON_ID_C_ADDRESS, ip_text(ref_->address()));
        dlg().set_text(MON_ID_C_PORT, std::to_string(ref_->address().port));
    }
    void TearDown() override
    {
        if (ref_)
            ref_->stop();
        monitor_test::TearDown();
    }
    // Returns a connected socket, or a negative value on failure; in either case it writes a
    // status word into the row's status edit, as the endpoint test checks.
    int open() { return monitor_connect_reference(&dlg(), MON_ID_C_ADDRESS, MON_ID_C_PORT, MON_ID_C_STATUS); }
    // Sends the sample request on a fresh reference connection and waits.
    int request(std::vector<uint8_t>* reply)
    {
        int s = open();
        // -2 and -3 stay clear of the wait's own -1, so a caller can tell a failed connect or send
        // from a wait that found no answer.
        if (s < 0)
            return -2;
        const uint8_t rq[] = {45, 2, 0, 32};
        if (module_send_frame(s, rq, sizeof rq) < 0) {
            sock_close(&s);
            return -3;
        }
        uint8_t buf[4096];
        // The wait uses the session's chunk and total time-outs and returns the answer's byte
        // count. The reply is copied only when n is positive, so it stays empty when the wait
        // fails.
        const int n = module_wait_sample_reply(s, buf, session().conn.timeouts);
        if (n > 0)
            reply->assign(buf, buf + n);
        // From here on the socket is closed on every path, whatever the wait returned.
        sock_close(&s);
        return n;
    }

    sim::recorder ref_rec_;
    std::unique_ptr<sim::monitor_module> ref_;
};

// Each row writes both edits and opens once. The status text must match the row, and a socket (s
// >= 0) must come back only for the ConnectOK row, which is then closed so the next row starts
// afresh.
TEST_F(ReferenceWait, EndpointFailuresInTheRowStatus)
{
    const struct {
        std::string address, port, status;
    } cases[] = {
        {"10.0.0", "65528", "IPError"},
        {ip_text(ref_->address()), "0", "PortError"},
        {ip_text(ref_->address()), "1", "ConnectFailed"},
        {ip_text(ref_->address()), std::to_string(ref_->address().port), "ConnectOK"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        dlg().set_text(MON_ID_C_ADDRESS, c.address);
        dlg().set_text(MON_ID_C_PORT, c.port);
        int s = open();
        EXPECT_EQ(dlg().text(MON_ID_C_STATUS), c.status);
        EXPECT_EQ(s >= 0, c.status == "ConnectOK");
        if (s >= 0)
            sock_close(&s);
    }
}

TEST_F(ReferenceWait, AnswerAmongOtherFramesAndItsLimit)
{
    std::vector<int32_t> v(32);
    for (int i = 0; i < 32; ++i)
        v[static_cast<size_t>(i)] = i * 100000 + 0x7E7D; // values that need escapes
    // The answer frame is built once and stays the same in every case, so the bytes received can
    // be compared with it as a whole.
    const sim::bytes answer = sim::mon_values32(173, 0, v);
    const struct {
        const char* what;
        int others;
        bool bad_length_first;
        bool found;
    } cases[] = {
        {"answer right away", 0, false, true},
        {"after 50 other frames", 50, false, true},
        {"after 51 other frames: given up", 51, false, false},
        {"a sample frame with a wrong length byte counts as another frame", 0, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // For each frame of type 45, the simulator sends back this list in order: `others` frames
        // of type 142, then, if asked, a copy of the answer with its length byte raised by one,
        // and last the real answer. The wait has to skip everything that comes before the answer.
        ref_->set_reply_fn(45, [&](const sim::bytes&) {
            std::vector<sim::bytes> out(static_cast<size_t>(c.others), sim::mon_payload(142, {0, 1, 1}));
            if (c.bad_length_first) {
                sim::bytes bad = answer;
                // Byte 1 is the frame's length byte; raising it by one makes the frame disagree
                // with its size, and the case shows the wait treats it as just another frame and
                // goes on to the real answer.
                bad[1] = static_cast<uint8_t>(bad[1] + 1);
                out.push_back(bad);
            }
            out.push_back(answer);
            return out;
        });
        std::vector<uint8_t> reply;
        const int n = request(&reply);
        // Fifty other frames still let the answer through, but fifty-one make the wait return -1
        // before the answer is read.
        if (c.found) {
            EXPECT_EQ(n, static_cast<int>(answer.size()));
            EXPECT_EQ(reply, answer);
        } else {
            EXPECT_EQ(n, -1);
        }
    }
    // What the reference device received: exactly the request, each time.
    for (const auto& conn : ref_rec_.conns()) {
        // Each case opens its own connection, and each connection must carry only the one request
        // frame: the wait itself sends nothing while it skips frames.
        ASSERT_EQ(conn.frames.size(), 1u);
        EXPECT_EQ(conn.frames[0], (sim::bytes{45, 2, 0, 32}));
    }
}

TEST_F(ReferenceWait, SilenceAndAFloodEndTheWaitInBoundedTime)
{
    // While silent is set, the simulator answers nothing, so the first request can end only
    // through the chunk time-out.
    ref_->edit([](sim::mon_state&, sim::mon_faults& f) {
        f.silent = true;
        return 0;
    });
    std::vector<uint8_t> reply;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(request(&reply), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s); // one chunk wait (300 ms here)

    // A flood of other frames gives up after 50 of them.
    ref_->edit([](sim::mon_state&, sim::mon_faults& f) {
        f.silent = false;
        return 0;
    });
    // An empty reply list means the stream started below is the only thing the socket receives.
    ref_->set_reply_fn(45, [](const sim::bytes&) { return std::vector<sim::bytes>{}; });
    int s = open();
    ASSERT_GE(s, 0);
    // The stream is started only after the simulator has counted this connection, so its frames
    // have somewhere to go.
    ASSERT_TRUE(ref_->wait_connections(1, 2s));
    // One frame every millisecond means the fifty skipped frames arrive in about 50 ms, well under
    // the one-second bound.
    ref_->start_stream([](uint64_t) { return sim::mon_payload(142, {0, 1, 1}); }, 1ms);
    uint8_t buf[4096];
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(module_wait_sample_reply(s, buf, session().conn.timeouts), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    ref_->stop_stream();

    // Bytes that never end a frame, each within the chunk time-out: the
    // overall bound of the wait ends it.
    session().conn.timeouts.sample_wait_total_ms = 400;
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done.load()) {
            ref_->push_raw({sim::bytes{0x11}});
            std::this_thread::sleep_for(20ms);
        }
    });
    t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(module_wait_sample_reply(s, buf, session().conn.timeouts), -1);
    const auto took = std::chrono::steady_clock::now() - t0;
    // done is set only after the time is taken, so bytes keep arriving for the whole wait; the
    // thread is joined before the socket is closed.
    done = true;
    trickle.join();
    EXPECT_GE(took, 350ms);
    EXPECT_LT(took, 1s);
    sock_close(&s);
}

// The hidden rows' exchange runs on its own thread: one at a time, and a
// stop in the middle of a long wait ends it at once with no report after it.
TEST_F(ReferenceWait, AnExchangeStoppedInItsWaitEndsAtOnceAndReportsNoMore)
{
    // With the device silent, the exchange stays in its wait after it has sent the request.
    ref_->edit([](sim::mon_state&, sim::mon_faults& f) {
        f.silent = true;
        return 0;
    });
    monitor_timeouts t = session().conn.timeouts;
    // Chunk and total bounds of 20 s and 30 s are far above the 2 s check below, so a quick return
    // can only come from stop() cutting the wait short.
    t.chunk_ms = 20000;
    t.sample_wait_total_ms = 30000;
    std::atomic<int> connected{0}, after_stop{0};
    std::atomic<bool> stopping{false};
    reference_exchange ex;
    // The callback counts connected reports, and any report at all that arrives once stopping is
    // set.
    ASSERT_TRUE(ex.start(ref_->address(), t, {45, 2, 0, 32}, true, [&](const reference_report& r) {
        if (stopping.load())
            ++after_stop;
        if (r.what == reference_report::step::connected)
            ++connected;
    }));
    // While the first exchange is running, a second start is refused.
    EXPECT_FALSE(ex.start(ref_->address(), t, {45, 2, 0, 32}, true, [](const reference_report&) {}));
    // Waiting until the simulator has recorded the request proves the exchange is past its send
    // and inside its wait when stop() is called.
    ASSERT_TRUE(ref_rec_.wait_for(
        [](const std::vector<sim::conn_record>& c) { return !c.empty() && !c.front().frames.empty(); }, 2s));
    EXPECT_TRUE(ex.running());
    // The flag is set before stop() is called, so any report that arrives during or after the stop
    // is counted.
    stopping = true;
    const auto t0 = std::chrono::steady_clock::now();
    ex.stop();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 2s);
    EXPECT_FALSE(ex.running());
    EXPECT_EQ(connected.load(), 1);
    EXPECT_EQ(after_stop.load(), 0);
    EXPECT_EQ(ref_rec_.conns().front().frames.front(), (sim::bytes{45, 2, 0, 32}));
}

// The decoder reads the count at byte 3 and big-endian 32-bit values from byte 4. It returns the
// count, limited to the whole values the frame holds: 6 bytes after the count give one value. It
// returns -1 when there is no count byte. Since v starts at zero, v[0] stays 0 on failure.
TEST(ReferenceSamples, OnlyTheValuesTheAnswerCarries)
{
    const struct {
        const char* what;
        std::vector<uint8_t> reply;
        int count;
        int32_t first;
    } cases[] = {
        {"no count byte", {173, 2, 0}, -1, 0},
        {"count 2, two values", {173, 10, 0, 2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE}, 2, 7},
        {"count 32 over one value and a half", {173, 8, 0, 32, 0, 1, 0, 0, 9, 9}, 1, 65536},
        {"count 1 over two values", {173, 10, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2}, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::array<int32_t, 32> v{};
        EXPECT_EQ(reference_samples_decode(c.reply.data(), static_cast<int>(c.reply.size()), v), c.count);
        EXPECT_EQ(v[0], c.first);
    }
    std::array<int32_t, 32> v{};
    const uint8_t two[] = {173, 10, 0, 2, 0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE};
    ASSERT_EQ(reference_samples_decode(two, sizeof two, v), 2);
    EXPECT_EQ(v[1], -2);
    // A negative length is refused before any byte is read.
    EXPECT_EQ(reference_samples_decode(two, -1, v), -1);
}

TEST(SockTimeouts, SecondsToMilliseconds)
{
    int s = tcp_listen(ipv4_endpoint(0x7F000001, 0), 1);
    ASSERT_GE(s, 0);
    // A zero or negative number of seconds still reports success. Only the last call (5000 s) sets
    // the values read back: 5,000,000 ms in each direction.
    EXPECT_EQ(sock_set_timeouts_sec(0, s), 1);
    EXPECT_EQ(sock_set_timeouts_sec(-5, s), 1);
    EXPECT_EQ(sock_set_timeouts_sec(5000, s), 1);
    int receive_ms = 0, send_ms = 0;
    ASSERT_TRUE(testsupport::socket_timeouts_ms(s, &receive_ms, &send_ms));
    EXPECT_EQ(receive_ms, 5000 * 1000);
    EXPECT_EQ(send_ms, 5000 * 1000);
    sock_release(s);
    // Once the socket has been released, the same number makes the call fail with -1.
    EXPECT_EQ(sock_set_timeouts_sec(1, s), -1);
}

} // namespace
} // namespace montest
