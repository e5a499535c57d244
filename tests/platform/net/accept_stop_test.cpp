// A listener shut down while another thread accepts on it: the accept ends
// whenever the shutdown comes, just before the call, during it or while it
// is about to wait. On Windows a shutdown by itself cancels only an accept
// already waiting, so one made a moment too early left the next accept
// waiting for a connection that never came.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"

namespace {

constexpr uint32_t ACCEPT_TEST_ADDR = 0x7F000001;

struct accept_result {
    int sock = 0;
    accept_failure why = accept_failure::retry;
};

TEST(AcceptStop, ShutdownEndsAnAcceptWheneverItComes)
{
    ASSERT_TRUE(net_startup());
    // The shutdown's moment moves across the accept's start: before the
    // thread is up, as it starts, and once it is surely waiting.
    constexpr int ROUNDS = 60;
    for (int round = 0; round < ROUNDS; ++round) {
        int listener = tcp_listen_at(ipv4_endpoint(ACCEPT_TEST_ADDR, 0), 4, nullptr);
        ASSERT_GE(listener, 0);
        ipv4_endpoint at;
        ASSERT_TRUE(sock_local_endpoint(listener, &at));
        std::promise<accept_result> done;
        std::future<accept_result> result = done.get_future();
        std::promise<void> starting;
        std::future<void> started = starting.get_future();
        std::thread acceptor([&] {
            starting.set_value();
            accept_result r;
            ipv4_endpoint peer;
            r.sock = sock_accept(listener, &peer, &r.why);
            done.set_value(r);
        });
        if (round % 3 != 0)
            started.wait();
        if (round % 3 == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        sock_shutdown(listener);
        // Generous for a loaded machine: a working stop ends it in
        // milliseconds, a lost one never.
        const bool ended = result.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        if (!ended) {
            // Let the thread go so the test can end: a connection it takes.
            int c = tcp_connect(at, 5);
            result.wait_for(std::chrono::seconds(10));
            sock_close(&c);
        }
        acceptor.join();
        ASSERT_TRUE(ended) << "an accept went on waiting after its listener was shut down (round " << round << ")";
        const accept_result r = result.get();
        EXPECT_EQ(r.sock, -1) << round;
        EXPECT_EQ(r.why, accept_failure::fatal) << round;
        if (r.sock >= 0)
            sock_release(r.sock);
        sock_close(&listener);
    }
}

// One connection made while another thread accepts on the listener: taken
// at once, not after a slice of the accept's wait.
void expect_taken(int listener, const ipv4_endpoint& at)
{
    std::future<int> taken = std::async(std::launch::async, [&] {
        ipv4_endpoint peer;
        accept_failure why{};
        return sock_accept(listener, &peer, &why);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int c = tcp_connect(at, 5);
    ASSERT_GE(c, 0);
    ASSERT_EQ(taken.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    int s = taken.get();
    EXPECT_GE(s, 0);
    sock_close(&s);
    sock_close(&c);
}

TEST(AcceptStop, ConnectionsAreStillTakenBeforeTheShutdown)
{
    ASSERT_TRUE(net_startup());
    int listener = tcp_listen_at(ipv4_endpoint(ACCEPT_TEST_ADDR, 0), 4, nullptr);
    ASSERT_GE(listener, 0);
    ipv4_endpoint at;
    ASSERT_TRUE(sock_local_endpoint(listener, &at));
    for (int i = 0; i < 3; ++i)
        expect_taken(listener, at);
    // A listener made after this one closed (Windows is quick to hand out
    // a closed socket's number again) accepts like any other: what marked
    // the shutdown went with the socket.
    sock_shutdown(listener);
    sock_close(&listener);
    int again = tcp_listen_at(ipv4_endpoint(ACCEPT_TEST_ADDR, 0), 4, nullptr);
    ASSERT_GE(again, 0);
    ASSERT_TRUE(sock_local_endpoint(again, &at));
    expect_taken(again, at);
    sock_close(&again);
}

} // namespace
