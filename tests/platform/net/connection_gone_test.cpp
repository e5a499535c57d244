// What a sender learns of a peer that has hung up: the end of the stream to
// read, and, once the peer's system has refused a later segment with a
// reset, a send that fails and a connection that reads as gone. A runner
// tells a lost connection from a refused send by exactly this, on every
// system.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"

namespace {

constexpr uint32_t GONE_TEST_ADDR = 0x7F000001;

// A connected pair on loopback: the test's end and the peer's.
struct linked_pair {
    int listener = -1;
    int ours = -1;
    int theirs = -1;

    linked_pair()
    {
        listener = tcp_listen_at(ipv4_endpoint(GONE_TEST_ADDR, 0), 1, nullptr);
        ipv4_endpoint at;
        if (listener < 0 || !sock_local_endpoint(listener, &at))
            return;
        ours = tcp_connect(at, 5);
        ipv4_endpoint peer;
        accept_failure why{};
        if (ours >= 0)
            theirs = sock_accept(listener, &peer, &why);
        if (ours >= 0)
            (void)sock_set_timeouts(ours, 5000);
    }
    ~linked_pair()
    {
        for (int* s : {&ours, &theirs, &listener})
            if (*s >= 0)
                sock_close(s);
    }
    bool up() const { return ours >= 0 && theirs >= 0; }
};

bool send_one_byte(int sock)
{
    const uint8_t b = 0x5A;
    const std::atomic<int32_t> running{1};
    return sock_send_all(sock, &b, 1, &running) == 1;
}

struct gone_case {
    const char* name;
    bool peer_closes;
    int gone_after; // sock_connection_gone once the sends are done
    bool send_fails;
};

TEST(ConnectionGone, ASendAfterThePeerHungUpFailsAndTheConnectionReadsAsGone)
{
    ASSERT_TRUE(net_startup());
    const gone_case cases[] = {
        {"the peer is still there", false, 0, false},
        {"the peer closed its socket", true, 1, true},
    };
    for (const gone_case& c : cases) {
        SCOPED_TRACE(c.name);
        linked_pair p;
        ASSERT_TRUE(p.up());
        EXPECT_EQ(sock_connection_gone(p.ours), 0);
        if (c.peer_closes) {
            ASSERT_EQ(sock_release(p.theirs), 0);
            p.theirs = -1;
            // The end of the stream comes first, and reads as such.
            ASSERT_EQ(sock_wait_readable(p.ours, 5000), 1);
            uint8_t b = 0;
            EXPECT_EQ(sock_recv(p.ours, &b, 1), 0);
        }
        // The first send after a close is taken by our system; the peer's
        // answers it with a reset, which fails a later one. Bounded: a few
        // sends, a little apart, well within a loaded machine's time.
        bool failed = false;
        for (int i = 0; i < 20 && !failed; ++i) {
            failed = !send_one_byte(p.ours);
            if (!failed)
                std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        EXPECT_EQ(failed, c.send_fails);
        EXPECT_EQ(sock_connection_gone(p.ours), c.gone_after);
    }
    EXPECT_EQ(sock_connection_gone(-1), -1);
}

} // namespace
