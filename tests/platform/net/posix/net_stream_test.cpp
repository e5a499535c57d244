// The stream helpers on a connected pair: the wait for data keeps to its
// limit (also when signals keep cutting it short) and sees data and a close,
// a read tells a close from data, and a shutdown from another thread wakes a
// reader that waits without a limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <pthread.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/net/net_stream.h"

namespace {

using namespace std::chrono_literals;

struct pair_fds {
    int a = -1, b = -1;
    pair_fds()
    {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0)
            a = fds[0], b = fds[1];
    }
    ~pair_fds()
    {
        if (a >= 0)
            close(a);
        if (b >= 0)
            close(b);
    }
};

TEST(NetStream, WaitReadAndClose)
{
    pair_fds p;
    ASSERT_GE(p.a, 0);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sock_wait_readable(p.a, 150), 0);
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 140ms);
    EXPECT_LT(waited, 1s);

    ASSERT_EQ(write(p.b, "xyz", 3), 3);
    EXPECT_EQ(sock_wait_readable(p.a, 1000), 1);
    char buf[8] = {};
    EXPECT_EQ(sock_recv(p.a, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "xyz");

    shutdown(p.b, SHUT_WR); // the peer's close is readable and reads as 0
    EXPECT_EQ(sock_wait_readable(p.a, 1000), 1);
    EXPECT_EQ(sock_recv(p.a, buf, sizeof buf), 0);

    EXPECT_EQ(sock_wait_readable(-1, 10), -1);
    EXPECT_EQ(sock_recv(-1, buf, sizeof buf), -1);
    EXPECT_EQ(sock_shutdown(-1), -1);
}

TEST(NetStream, ShutdownWakesABlockedReader)
{
    pair_fds p;
    ASSERT_GE(p.a, 0);
    long got = 99;
    char byte = 0;
    std::thread reader([&] { got = sock_recv(p.a, &byte, 1); });
    std::this_thread::sleep_for(50ms);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(sock_shutdown(p.a), 0);
    reader.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_EQ(got, 0);
}

// A signal every 20 ms, for 3 s, to a thread waiting 200 ms for data that
// never comes: each one cuts the system's wait short, and the wait still
// ends when its 200 ms are up, not 200 ms after the last signal.
TEST(NetStream, SignalsDoNotStretchTheWait)
{
    pair_fds p;
    ASSERT_GE(p.a, 0);
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = 0; // no SA_RESTART: the wait sees each signal
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR2, &quiet, &before), 0);
    std::atomic<bool> waiting{true};
    std::chrono::steady_clock::duration waited{};
    int result = 99;
    std::thread waiter([&] {
        const auto t0 = std::chrono::steady_clock::now();
        result = sock_wait_readable(p.a, 200);
        waited = std::chrono::steady_clock::now() - t0;
        waiting = false;
    });
    const pthread_t target = waiter.native_handle();
    const auto end = std::chrono::steady_clock::now() + 3s;
    int sent = 0;
    while (waiting && std::chrono::steady_clock::now() < end) {
        pthread_kill(target, SIGUSR2);
        ++sent;
        std::this_thread::sleep_for(20ms);
    }
    waiter.join();
    sigaction(SIGUSR2, &before, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_GE(sent, 3) << "the signals reached the wait";
    EXPECT_GE(waited, 190ms);
    EXPECT_LT(waited, 2s) << "signals every 20 ms stretched a 200 ms wait";
}

} // namespace
