#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "link/frame_codec.h"
#include "link/module_port.h"
#include "ops/module/module_client.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock_listen.h"

namespace {

using bytes = std::vector<uint8_t>;

// A module on 127.0.0.1 that accepts one connection, sends a script of raw
// byte segments 100 ms apart (so each arrives in a read of its own), records
// what it receives and holds the connection open until the client closes it
// (or 5 s pass), unless told to close right after the script.
class scripted_module {
public:
    explicit scripted_module(bytes script, bool close_after = false)
        : scripted_module(std::vector<bytes>{std::move(script)}, close_after) {}
    scripted_module(std::vector<bytes> segments, bool close_after)
        : segments_(std::move(segments)), close_after_(close_after)
    {
        listen_fd_ = tcp_listen_at(ipv4_endpoint(0x7F000001, 0), 1, nullptr);
        if (listen_fd_ < 0 || !sock_local_endpoint(listen_fd_, &addr_))
            ADD_FAILURE() << "cannot listen on loopback";
        thread_ = std::thread([this] { run(); });
    }
    ~scripted_module()
    {
        thread_.join();
        sock_release(listen_fd_);
    }
    const ipv4_endpoint& addr() const { return addr_; }
    // What the module received; valid once the client has closed.
    const bytes& received()
    {
        thread_.join();
        thread_ = std::thread([] {});
        return received_;
    }

private:
    void run()
    {
        if (sock_wait_readable(listen_fd_, 5000) != 1)
            return;
        int c = sock_accept(listen_fd_, nullptr, nullptr);
        if (c < 0)
            return;
        sock_set_no_delay(c);
        for (size_t i = 0; i < segments_.size(); ++i) {
            if (i > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const bytes& seg = segments_[i];
            const std::atomic<int32_t> running{1};
            sock_send_all(c, seg.data(), seg.size(), &running);
        }
        if (close_after_) {
            sock_release(c);
            return;
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        uint8_t buf[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            if (sock_wait_readable(c, 100) != 1)
                continue;
            const long n = sock_recv(c, buf, sizeof buf);
            if (n <= 0)
                break;
            received_.insert(received_.end(), buf, buf + n);
        }
        sock_release(c);
    }

    std::vector<bytes> segments_;
    bool close_after_;
    int listen_fd_ = -1;
    ipv4_endpoint addr_{};
    std::thread thread_;
    bytes received_;
};

void append_frame(bytes* script, const bytes& payload)
{
    bytes f = link_frame_encode(payload.data(), payload.size());
    script->insert(script->end(), f.begin(), f.end());
}

void append_other_frames(bytes* script, int count, const bytes& payload)
{
    for (int i = 0; i < count; ++i)
        append_frame(script, payload);
}

constexpr uint8_t REPLY = 0x81;
const bytes reply_payload = {REPLY, 0x03, 0x7D, 0x00, 0x42};

class ModulePort : public ::testing::Test {
protected:
    // The weighing wait's settings these tests run with.
    module_client_options opts_{3000};

    // Connects to the module, waits for `type` into a 4096-byte buffer that
    // has guard bytes behind it, and checks the guard afterwards.
    int wait_for(scripted_module& m, uint8_t type)
    {
        int s = tcp_connect(m.addr(), 5);
        EXPECT_GT(s, 0);
        area_.assign(MODULE_REPLY_BUF + 64, 0xCC);
        int r = module_wait_reply(s, type, area_.data(), opts_);
        for (size_t i = MODULE_REPLY_BUF; i < area_.size(); ++i)
            EXPECT_EQ(area_[i], 0xCC) << "byte " << i << " past the reply buffer written";
        sock_close(&s);
        return r;
    }
    bytes reply() const { return bytes(area_.begin(), area_.begin() + static_cast<long>(reply_payload.size())); }

    bytes area_;
};

TEST_F(ModulePort, FiftyOtherFramesThenTheReplyMatch)
{
    bytes script;
    append_other_frames(&script, 50, {0x82, 0x01, 0x00});
    append_frame(&script, reply_payload);
    scripted_module m(script);
    EXPECT_EQ(wait_for(m, REPLY), static_cast<int>(reply_payload.size()));
    EXPECT_EQ(reply(), reply_payload);
}

TEST_F(ModulePort, FiftyFirstOtherFrameFails)
{
    bytes script;
    append_other_frames(&script, 51, {0x82, 0x01, 0x00});
    append_frame(&script, reply_payload);
    scripted_module m(script);
    EXPECT_EQ(wait_for(m, REPLY), -1);
}

// A zeroed buffer's first byte would "match" type 0 for an empty frame.
TEST_F(ModulePort, EmptyFrameNeverMatchesAndCountsAsOther)
{
    {
        bytes script = {0x7E, 0x7F};
        append_frame(&script, {0x00, 0x01, 0x55});
        scripted_module m(script);
        EXPECT_EQ(wait_for(m, 0x00), 3);
    }
    {
        bytes script;
        append_other_frames(&script, 51, {});
        append_frame(&script, {0x00, 0x01, 0x55});
        scripted_module m(script);
        EXPECT_EQ(wait_for(m, 0x00), -1);
    }
}

TEST_F(ModulePort, OverlongFrameOfTheRightTypeOverrunsNothingAndIsSkipped)
{
    bytes script;
    append_frame(&script, bytes(5000, REPLY));
    append_frame(&script, reply_payload);
    scripted_module m(script);
    EXPECT_EQ(wait_for(m, REPLY), static_cast<int>(reply_payload.size()));
    EXPECT_EQ(reply(), reply_payload);
}

TEST_F(ModulePort, ReplyCutInsideAnEscapeAcrossReads)
{
    // 7E 81 03 7D | 7D 03 00 42 7F: the escape byte ends the first read.
    bytes frame = link_frame_encode(reply_payload.data(), reply_payload.size());
    ASSERT_EQ(frame[3], FRAME_ESCAPE);
    scripted_module m({bytes(frame.begin(), frame.begin() + 4), bytes(frame.begin() + 4, frame.end())}, false);
    EXPECT_EQ(wait_for(m, REPLY), static_cast<int>(reply_payload.size()));
    EXPECT_EQ(reply(), reply_payload);
}

TEST_F(ModulePort, ClosedOrSilentPeerFailsWithinTheTimeout)
{
    {
        scripted_module m({0x7E, REPLY}, true); // half a reply, then closed
        EXPECT_EQ(wait_for(m, REPLY), -1);
    }
    {
        scripted_module m({0x7E, REPLY}); // half a reply, then silence
        opts_.reply_timeout_ms = 300;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(wait_for(m, REPLY), -1);
        auto waited = std::chrono::steady_clock::now() - t0;
        EXPECT_GE(waited, std::chrono::milliseconds(250));
        EXPECT_LT(waited, std::chrono::seconds(2));
    }
}

TEST_F(ModulePort, SendFrameSendsTheWholeStuffedFrame)
{
    scripted_module m({});
    int s = tcp_connect(m.addr(), 5);
    ASSERT_GT(s, 0);
    // 255 stuffed bytes make exactly the 512-byte frame buffer.
    const bytes full(255, 0x7E);
    EXPECT_EQ(module_send_frame(s, full.data(), full.size()), 512);
    // One more byte that needs stuffing would not fit: nothing is sent.
    const bytes too_long(256, 0x7D);
    EXPECT_EQ(module_send_frame(s, too_long.data(), too_long.size()), -1);
    const bytes req = {0x01, 0x00};
    EXPECT_EQ(module_send_frame(s, req.data(), req.size()), 4);
    sock_close(&s);

    bytes expected = link_frame_encode(full.data(), full.size());
    append_frame(&expected, req);
    EXPECT_EQ(m.received(), expected);
}

// The limits of the one wait: the 51st other frame, the overall deadline
// against a peer that keeps sending without ever ending a frame, and the
// length check the bench monitor's sample wait asks for.
TEST_F(ModulePort, OverallDeadlineEndsATrickleThatKeepsTheWaitAlive)
{
    // A byte every 100 ms: each read is well inside the silence limit.
    std::vector<bytes> segments{{0x7E}};
    for (int i = 0; i < 15; ++i)
        segments.push_back({0x11});
    scripted_module m(segments, false);
    int s = tcp_connect(m.addr(), 5);
    ASSERT_GT(s, 0);
    module_wait_limits limits;
    limits.arrival_ms = 1000;
    limits.overall_ms = 450;
    uint8_t buf[MODULE_REPLY_BUF];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(module_wait_reply(s, REPLY, buf, limits), -1);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(400));
    EXPECT_LT(took, std::chrono::milliseconds(1000));
    sock_close(&s);
}

TEST_F(ModulePort, LengthCheckedWaitCountsAMismatchedLengthAsAnother)
{
    const bytes good = {REPLY, 0x02, 0x01, 0x02};
    const bytes wrong_length = {REPLY, 0x05, 0x01, 0x02};
    const struct {
        int wrong_first;
        int expect;
    } cases[] = {
        {1, static_cast<int>(good.size())},
        {50, static_cast<int>(good.size())},
        {51, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrong_first);
        bytes script;
        append_other_frames(&script, c.wrong_first, wrong_length);
        append_frame(&script, good);
        scripted_module m(script);
        int s = tcp_connect(m.addr(), 5);
        ASSERT_GT(s, 0);
        module_wait_limits limits;
        limits.arrival_ms = 3000;
        limits.overall_ms = 3000;
        limits.length_checked = true;
        uint8_t buf[MODULE_REPLY_BUF];
        EXPECT_EQ(module_wait_reply(s, REPLY, buf, limits), c.expect);
        if (c.expect > 0) {
            EXPECT_EQ(bytes(buf, buf + c.expect), good);
        }
        sock_close(&s);
    }
}

} // namespace
