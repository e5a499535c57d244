/*
 * Exercises the POSIX socket layer against raw system calls: sock_close's handling of stored
 * values, tcp_connect's refusal, timeout and stop flag, sock_send_all's timeout, reset handling
 * and stop flag, UDP binding, the address guard, and the strict IPv4 parser. The listener and
 * connection helpers open real loopback sockets on ports the system picks. Results are read back
 * with getsockopt, fcntl, poll and getsockname. fill_backlog uses a backlog-0 listener that never
 * accepts, so later connects can only time out; the full-backlog and stop tests depend on it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/net/net.h"

namespace {

using clock_type = std::chrono::steady_clock;

// A listening TCP socket on a loopback address with an ephemeral port; it
// accepts only when asked to.
struct listener {
    int fd = -1;
    sockaddr_in addr{};

    // Binding to port 0 lets the system pick a port, and getsockname writes the chosen one back
    // into addr.
    explicit listener(uint32_t host = 0x7F000001, int backlog = 4)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        addr = make_ipv4(host, 0);
        socklen_t len = sizeof addr;
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, backlog) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            ADD_FAILURE() << "cannot listen on loopback: " << errno;
    }
    ~listener() { close(fd); }
    // Waits up to 5 s for a queued connection so accept cannot hang, and returns -1 if none comes.
    int accept_one()
    {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 5000) == 1 ? accept(fd, nullptr, nullptr) : -1;
    }
};

// F_GETFD fails on a descriptor that is not open.
bool fd_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// a starts zeroed, so a socket that was never bound reports port 0.
uint16_t local_port(int sock)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(sock, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

TEST(SockClose, OnlyActsOnAStoredSocket)
{
    EXPECT_EQ(sock_close(nullptr), -1);
    // Both -1 and 0 are treated as "nothing stored": the call returns -1 and leaves the value
    // unchanged. That is why the socket below must be greater than 0.
    for (int stored : {-1, 0}) {
        int s = stored;
        EXPECT_EQ(sock_close(&s), -1) << stored;
        EXPECT_EQ(s, stored) << "a stored " << stored << " is left as it is";
    }
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    const int fd = s;
    ASSERT_GT(s, 0);
    EXPECT_EQ(sock_close(&s), 1);
    EXPECT_EQ(s, -1);
    EXPECT_FALSE(fd_open(fd));
}

TEST(TcpConnect, RefusedConnectFailsAtOnce)
{
    // A port that was bound a moment ago and is no longer listened on.
    sockaddr_in addr;
    {
        // The listener closes at the end of this scope, so the port was just in use but nothing
        // listens on it.
        listener gone;
        addr = gone.addr;
    }
    auto t0 = clock_type::now();
    EXPECT_EQ(tcp_connect(addr, 5), -1);
    // 500 ms is far below the 5 s timeout, so the refusal must have been read, not waited out.
    EXPECT_LT(clock_type::now() - t0, std::chrono::milliseconds(500));
}

TEST(TcpConnect, ConnectsAndCarriesBothTimeouts)
{
    listener l;
    int s = tcp_connect(l.addr, 3);
    ASSERT_GT(s, 0);
    // The 3 s passed to tcp_connect must appear as tv_sec 3 for both the receive and send
    // timeouts.
    for (int opt : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        timeval tv{};
        socklen_t len = sizeof tv;
        ASSERT_EQ(getsockopt(s, SOL_SOCKET, opt, &tv, &len), 0);
        EXPECT_EQ(tv.tv_sec, 3);
    }
    // The socket must be back in blocking mode when tcp_connect returns.
    EXPECT_EQ(fcntl(s, F_GETFL) & O_NONBLOCK, 0) << "left non-blocking";
    sock_close(&s);
}

// backlog 0 queues one finished handshake; while nobody accepts, further
// SYNs are dropped and the connect can only time out. The fillers' sockets,
// empty when the backlog never filled.
std::vector<int> fill_backlog(const listener& l)
{
    std::vector<int> fillers;
    int failed_fillers = 0;
    // Stops at the first failed connect; with a 1 s timeout each failure costs about a second.
    for (int i = 0; i < 8 && failed_fillers == 0; ++i) {
        int s = tcp_connect(l.addr, 1);
        if (s > 0)
            fillers.push_back(s);
        else
            ++failed_fillers;
    }
    // Exactly one failure means the backlog filled. If all eight connected, the fillers are closed
    // and an empty list is returned.
    if (failed_fillers != 1)
        for (int& s : fillers)
            sock_close(&s);
    return failed_fillers == 1 ? fillers : std::vector<int>{};
}

TEST(TcpConnect, FullBacklogFailsAfterTheTimeout)
{
    listener l(0x7F000002, 0);
    std::vector<int> fillers = fill_backlog(l);
    ASSERT_FALSE(fillers.empty()) << "the backlog never filled";
    auto t0 = clock_type::now();
    EXPECT_EQ(tcp_connect(l.addr, 2), -1);
    auto waited = clock_type::now() - t0;
    // The 1900–3500 ms window brackets the 2 s timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(1900));
    EXPECT_LT(waited, std::chrono::milliseconds(3500));
    for (int& s : fillers)
        sock_close(&s);
}

// A worker asked to stop does not sit out a long connect.
TEST(TcpConnect, StopEndsAConnectThatCannotFinish)
{
    listener l(0x7F000002, 0);
    std::vector<int> fillers = fill_backlog(l);
    ASSERT_FALSE(fillers.empty()) << "the backlog never filled";
    std::atomic<int32_t> running{1};
    std::thread stopper([&running] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        running.store(0);
    });
    auto t0 = clock_type::now();
    // The 30 s timeout would run long, but the flag drops after 200 ms, so the call must end
    // between 150 and 1500 ms.
    EXPECT_EQ(tcp_connect_while(l.addr, 30, &running), -1);
    auto waited = clock_type::now() - t0;
    stopper.join();
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1500));
    for (int& s : fillers)
        sock_close(&s);
}

// One connection made by tcp_connect (`s`) with its accepted end (`peer`);
// both closed at the end unless a test closed one itself (and stored -1).
struct connection {
    listener l;
    // Members initialise in declaration order: the listener first, then the connect, then the
    // accept.
    int s = tcp_connect(l.addr, 5);
    int peer = l.accept_one();
    ~connection()
    {
        sock_close(&s);
        if (peer >= 0)
            close(peer);
    }
};

TEST(SockSendAll, PeerThatNeverReadsFailsWithinTheSendTimeout)
{
    connection c;
    ASSERT_GT(c.s, 0);
    ASSERT_GE(c.peer, 0);
    ASSERT_EQ(sock_set_timeouts(c.s, 300), 1);
    // 64 MiB, far more than the buffers hold while the peer never reads.
    std::vector<uint8_t> big(64u << 20, 0x5A);
    const std::atomic<int32_t> running{1};
    auto t0 = clock_type::now();
    EXPECT_EQ(sock_send_all(c.s, big.data(), big.size(), &running), -1);
    EXPECT_LT(clock_type::now() - t0, std::chrono::seconds(5));
}

// Without MSG_NOSIGNAL the second send into a reset connection raises
// SIGPIPE, which ends the test program.
TEST(SockSendAll, PeerThatResetsGivesMinusOneNotASignal)
{
    connection c;
    ASSERT_GT(c.s, 0);
    ASSERT_GE(c.peer, 0);
    // Lingering on with a zero timeout makes close send a reset instead of an orderly close.
    linger lg{1, 0};
    setsockopt(c.peer, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
    close(c.peer); // sends RST
    c.peer = -1;
    const std::atomic<int32_t> running{1};
    const uint8_t data[100] = {};
    // 50 ms gives the reset time to arrive before the first send.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The first send sees the reset (ECONNRESET), the later ones EPIPE.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sock_send_all(c.s, data, sizeof data, &running), -1) << "send " << i;
}

TEST(SockSendAll, StoppedFlagSendsNothing)
{
    connection c;
    ASSERT_GT(c.s, 0);
    ASSERT_GE(c.peer, 0);
    const std::atomic<int32_t> stopped{0};
    const uint8_t data[4] = {1, 2, 3, 4};
    EXPECT_EQ(sock_send_all(c.s, data, sizeof data, &stopped), 0);
    const std::atomic<int32_t> running{1};
    // Only the fourth byte, 4, is sent.
    EXPECT_EQ(sock_send_all(c.s, data + 3, 1, &running), 1);
    uint8_t got[8];
    pollfd p{c.peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    ASSERT_EQ(recv(c.peer, got, sizeof got, 0), 1) << "the stopped call sent bytes";
    EXPECT_EQ(got[0], 4);
}

TEST(UdpOpenBound, BindsLoopbackAndAny)
{
    for (uint32_t host : {0x7F000001u, 0x7F000005u, 0x00000000u}) {
        int s = udp_open_bound(make_ipv4(host, 0), 2);
        ASSERT_GT(s, 0) << std::hex << host;
        int on = 0;
        socklen_t len = sizeof on;
        getsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, &len);
        EXPECT_EQ(on, 1);
        EXPECT_NE(local_port(s), 0);
        sock_close(&s);
    }
}

struct guard_case {
    const char* addr;
    bool for_bind;
    bool permitted;
};

// The test main has armed the guard.
TEST(NetGuard, Table)
{
    const guard_case cases[] = {
        {"127.0.0.1", false, true},   {"127.255.255.254", false, true}, {"127.0.0.1", true, true},
        {"0.0.0.0", true, true},      {"0.0.0.0", false, false},        {"10.0.0.1", false, false},
        {"10.0.0.1", true, false},    {"255.255.255.255", false, false}, {"192.168.1.255", false, false},
        {"128.0.0.1", false, false},  {"126.255.255.255", false, false},
    };
    for (const auto& c : cases) {
        uint32_t a = 0;
        ASSERT_TRUE(parse_ipv4_strict(c.addr, &a)) << c.addr;
        EXPECT_EQ(net_guard_permits(make_ipv4(a, 1234), c.for_bind), c.permitted) << c.addr << " bind " << c.for_bind;
    }
    net_guard_allow_own_namespace(true);
    EXPECT_TRUE(net_guard_permits(make_ipv4(0x0A000001, 1234), false));
    net_guard_allow_own_namespace(false);
    EXPECT_FALSE(net_guard_permits(make_ipv4(0x0A000001, 1234), false));
}

// A socket that connect() or sendto() had touched would have been given a
// local port; an untouched one still has port 0, so nothing left it.
TEST(NetGuard, RefusesBeforeAnyPacketLeaves)
{
    const sockaddr_in outside = make_ipv4(0x0A000001, 65333); // 10.0.0.1

    int tcp = socket(AF_INET, SOCK_STREAM, 0);
    auto t0 = clock_type::now();
    // Under 100 ms: refused before any handshake could start.
    EXPECT_EQ(sock_connect_timeout(tcp, outside, 5), -1);
    EXPECT_LT(clock_type::now() - t0, std::chrono::milliseconds(100));
    EXPECT_EQ(local_port(tcp), 0);
    close(tcp);
    EXPECT_EQ(tcp_connect(outside, 5), -1);

    int udp = socket(AF_INET, SOCK_DGRAM, 0);
    const uint8_t probe[4] = {1, 2, 3, 4};
    EXPECT_EQ(sock_sendto(udp, probe, sizeof probe, outside), -1);
    EXPECT_EQ(sock_sendto(udp, probe, sizeof probe, make_ipv4(0xFFFFFFFF, 65333)), -1);
    EXPECT_EQ(local_port(udp), 0);
    close(udp);

    EXPECT_EQ(udp_open_bound(make_ipv4(0x0A000001, 0), 1), -1);
}

TEST(NetGuard, SendtoLoopbackArrives)
{
    int rx = udp_open_bound(make_ipv4(0x7F000001, 0), 2);
    ASSERT_GT(rx, 0);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    const uint8_t probe[3] = {9, 8, 7};
    EXPECT_EQ(sock_sendto(tx, probe, sizeof probe, make_ipv4(0x7F000001, local_port(rx))), 3);
    uint8_t got[8];
    EXPECT_EQ(recv(rx, got, sizeof got, 0), 3);
    EXPECT_EQ(got[2], 7);
    close(tx);
    sock_close(&rx);
}

struct ipv4_case {
    const char* text;
    bool ok;
    uint32_t value;
};

TEST(ParseIpv4Strict, Table)
{
    // Leading zeros are read as decimal up to three digits, so "010" is 10. Four digits, signs,
    // spaces and empty parts are refused.
    const ipv4_case cases[] = {
        {"192.168.1.10", true, 0xC0A8010A}, {"0.0.0.0", true, 0}, {"255.255.255.255", true, 0xFFFFFFFF},
        {"010.001.000.009", true, 0x0A010009}, {"256.1.1.1", false, 0}, {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0}, {" 1.2.3.4", false, 0}, {"1.2.3.4 ", false, 0},
        {"1..3.4", false, 0}, {"1.2.3.0004", false, 0}, {"1.2.3.-4", false, 0},
        {"", false, 0}, {"a.b.c.d", false, 0}, {"1.2.3.4x", false, 0},
    };
    for (const auto& c : cases) {
        // Preset so a failed parse can be shown to leave v unwritten.
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(parse_ipv4_strict(c.text, &v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        } else {
            EXPECT_EQ(v, 0xDEADBEEFu) << "written on failure: " << c.text;
        }
    }
    // A null text is refused.
    EXPECT_FALSE(parse_ipv4_strict(nullptr, nullptr));
}

} // namespace
