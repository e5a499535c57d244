// The socket layer's contracts through its own routines only, on loopback:
// the same test on every system (the Windows side runs it under Wine).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"

namespace {

using clock_type = std::chrono::steady_clock;
constexpr uint32_t LOOPBACK = 0x7F000001;

// Whole milliseconds elapsed, truncated.
long long ms_since(clock_type::time_point t0)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0).count();
}

// A listener on 127.0.0.1 with the system's choice of port, and one
// connection to it with the accepted side.
struct loopback_pair {
    int listen_sock = -1;
    ipv4_endpoint at;
    int client = -1;
    int server = -1;

    // On any failure the later fields stay -1, which is why each test checks server before using
    // the pair.
    loopback_pair()
    {
        EXPECT_TRUE(net_startup());
        listen_sock = tcp_listen_at(ipv4_endpoint(LOOPBACK, 0), 4, nullptr);
        if (listen_sock < 0 || !sock_local_endpoint(listen_sock, &at)) {
            ADD_FAILURE() << "cannot listen on loopback";
            return;
        }
        client = tcp_connect(at, 5);
        // Polling the listener until it is readable means sock_accept runs only once a connection
        // is queued.
        poll_set ps;
        ps.add(listen_sock);
        if (client < 0 || ps.wait(5000) != 1) {
            ADD_FAILURE() << "no connection on loopback";
            return;
        }
        accept_failure why{};
        ipv4_endpoint peer;
        server = sock_accept(listen_sock, &peer, &why);
        EXPECT_EQ(peer.addr, LOOPBACK);
    }
    ~loopback_pair()
    {
        sock_close(&client);
        sock_close(&server);
        sock_close(&listen_sock);
    }
};

// The running flag of 1 lets sock_send_all send. Returns the count it reports, 5 for "hello".
int send_text(int sock, const char* text)
{
    std::atomic<int32_t> running{1};
    return sock_send_all(sock, text, std::strlen(text), &running);
}

TEST(NetLoopback, ConnectAcceptSendReceiveAndThePeersAddress)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    uint32_t peer = 0;
    ASSERT_TRUE(sock_peer_ipv4(p.client, &peer));
    EXPECT_EQ(peer, LOOPBACK);
    EXPECT_EQ(send_text(p.client, "hello"), 5);
    ASSERT_EQ(sock_wait_readable(p.server, 5000), 1);
    char buf[16] = {};
    size_t got = 0;
    // TCP may deliver the five bytes in pieces, so reads continue until all five have arrived.
    while (got < 5) {
        const long n = sock_recv(p.server, buf + got, sizeof buf - got);
        ASSERT_GT(n, 0);
        got += static_cast<size_t>(n);
    }
    EXPECT_EQ(std::string(buf, got), "hello");
}

TEST(NetLoopback, ARefusedConnectFailsAtOnce)
{
    ASSERT_TRUE(net_startup());
    // A port that was free a moment ago: nothing listens there.
    const uint16_t port = tcp_free_port();
    ASSERT_NE(port, 0);
    const auto t0 = clock_type::now();
    EXPECT_EQ(tcp_connect(ipv4_endpoint(LOOPBACK, port), 10), -1);
    // The limit is under the 10 s given to tcp_connect, so a refusal that was only waited out
    // fails here.
    EXPECT_LT(ms_since(t0), 8000) << "the refusal was waited out, not read from SO_ERROR";
}

TEST(NetLoopback, TheGuardRefusesEveryAddressOutsideLoopback)
{
    ASSERT_TRUE(net_startup());
    EXPECT_FALSE(net_guard_permits(ipv4_endpoint(0x0A000001, 80), false));
    EXPECT_FALSE(net_guard_permits(ipv4_endpoint(IPV4_ANY, 80), false));
    EXPECT_TRUE(net_guard_permits(ipv4_endpoint(IPV4_ANY, 0), true));
    EXPECT_TRUE(net_guard_permits(ipv4_endpoint(0x7F000005, 1), false));
    const auto t0 = clock_type::now();
    EXPECT_EQ(tcp_connect(ipv4_endpoint(0xC0A80001, 65333), 5), -1);
    EXPECT_LT(ms_since(t0), 1000) << "a refused destination is refused before any traffic";
    const int udp = udp_open_bound(ipv4_endpoint(LOOPBACK, 0), 1);
    ASSERT_GE(udp, 0);
    // Broadcast is refused even from a socket bound to loopback.
    EXPECT_EQ(sock_sendto(udp, "x", 1, ipv4_endpoint(IPV4_BROADCAST, 9)), -1);
    // udp is const, and sock_close needs a pointer it can write, so a copy is closed.
    int s = udp;
    sock_close(&s);
    EXPECT_EQ(udp_open_bound(ipv4_endpoint(0xC0A80001, 0), 1), -1);
}

TEST(NetLoopback, TheReceiveTimeOutEndsABlockedRead)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    // 300 ms of silence must end the read with -1. The 200–10000 ms window allows for coarse
    // timers and a loaded machine.
    ASSERT_EQ(sock_set_timeouts(p.server, 300), 1);
    char c;
    const auto t0 = clock_type::now();
    EXPECT_EQ(sock_recv(p.server, &c, 1), -1);
    const long long took = ms_since(t0);
    EXPECT_GE(took, 200);
    EXPECT_LT(took, 10000);
}

TEST(NetLoopback, ReadNowTellsNothingYetDataAndThePeersClose)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    char c = 0;
    // A read with nothing queued returns SOCK_NOTHING_YET, distinct from 0 (peer closed) and -1
    // (error).
    EXPECT_EQ(sock_recv_now(p.server, &c, 1), SOCK_NOTHING_YET);
    ASSERT_EQ(send_text(p.client, "A"), 1);
    ASSERT_EQ(sock_wait_readable(p.server, 5000), 1);
    EXPECT_EQ(sock_recv_now(p.server, &c, 1), 1);
    EXPECT_EQ(c, 'A');
    sock_close(&p.client);
    ASSERT_EQ(sock_wait_readable(p.server, 5000), 1);
    EXPECT_EQ(sock_recv_now(p.server, &c, 1), 0);
}

TEST(NetLoopback, ThePollSetMarksOnlyTheSocketWithData)
{
    loopback_pair a;
    loopback_pair b;
    ASSERT_GE(a.server, 0);
    ASSERT_GE(b.server, 0);
    poll_set ps;
    ASSERT_TRUE(ps.add(a.server));
    ASSERT_TRUE(ps.add(b.server));
    // Neither socket has data, so a 50 ms wait returns 0.
    EXPECT_EQ(ps.wait(50), 0);
    ASSERT_EQ(send_text(b.client, "B"), 1);
    ASSERT_EQ(ps.wait(5000), 1);
    // ready() indexes in order of add: a.server is 0 and b.server is 1.
    EXPECT_FALSE(ps.ready(0));
    EXPECT_TRUE(ps.ready(1));
    // The rest of the set is filled with the same socket; duplicates are accepted until CAPACITY
    // is reached.
    for (size_t i = ps.size(); i < poll_set::CAPACITY; ++i)
        EXPECT_TRUE(ps.add(a.server));
    EXPECT_FALSE(ps.add(a.server)) << "the set holds CAPACITY sockets";
}

TEST(NetLoopback, ShutdownWakesAReaderBlockedInAnotherThread)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    // A 20 s timeout is longer than the 10 s wait below, so only the shutdown can end the read in
    // time.
    ASSERT_EQ(sock_set_timeouts(p.server, 20000), 1);
    auto reader = std::async(std::launch::async, [&] {
        char c;
        return sock_recv(p.server, &c, 1);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto t0 = clock_type::now();
    EXPECT_EQ(sock_shutdown(p.server), 0);
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the blocked read was not woken";
    // 0 (end of stream) or -1 both count as woken.
    EXPECT_LE(reader.get(), 0);
    EXPECT_LT(ms_since(t0), 10000);
}

TEST(NetLoopback, DatagramsCarryTheirSenderAndALongOneIsCut)
{
    ASSERT_TRUE(net_startup());
    int rx = udp_open_bound(ipv4_endpoint(LOOPBACK, 0), 1);
    int tx = udp_open_bound(ipv4_endpoint(LOOPBACK, 0), 1);
    ASSERT_GE(rx, 0);
    ASSERT_GE(tx, 0);
    ipv4_endpoint rx_at, tx_at;
    ASSERT_TRUE(sock_local_endpoint(rx, &rx_at));
    ASSERT_TRUE(sock_local_endpoint(tx, &tx_at));
    char buf[4] = {};
    ipv4_endpoint from;
    // An empty queue gives -1 here, not SOCK_NOTHING_YET as for streams.
    EXPECT_EQ(sock_recvfrom_now(rx, buf, sizeof buf, &from), -1) << "nothing there yet";
    ASSERT_EQ(sock_sendto(tx, "abcdefgh", 8, rx_at), 8);
    poll_set ps;
    ps.add(rx);
    ASSERT_EQ(ps.wait(5000), 1);
    // An 8-byte datagram into a 4-byte buffer returns 4 with the first four bytes.
    EXPECT_EQ(sock_recvfrom_now(rx, buf, sizeof buf, &from), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(from, tx_at);
    sock_close(&rx);
    sock_close(&tx);
}

TEST(NetLoopback, ASecondListenerOnAHeldAddressIsToldItIsTaken)
{
    loopback_pair p;
    ASSERT_GE(p.listen_sock, 0);
    bool taken = false;
    // taken tells an address in use apart from other failures.
    EXPECT_EQ(tcp_listen_at(p.at, 4, &taken), -1);
    EXPECT_TRUE(taken);
}

TEST(NetLoopback, SendAllSendsNothingOnceStoppedAndFailsWithinTheSendTimeOut)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    const std::atomic<int32_t> stopped{0};
    // A zero flag returns 0 without sending; a null flag returns -1.
    EXPECT_EQ(sock_send_all(p.client, "xyz", 3, &stopped), 0);
    EXPECT_EQ(sock_send_all(p.client, "xyz", 3, nullptr), -1) << "no flag, no send";
    ASSERT_EQ(send_text(p.client, "A"), 1);
    ASSERT_EQ(sock_wait_readable(p.server, 5000), 1);
    char c[4] = {};
    // Exactly one byte, "A", arrived, so neither earlier call sent anything.
    ASSERT_EQ(sock_recv_now(p.server, c, sizeof c), 1) << "a stopped call sent bytes";
    EXPECT_EQ(c[0], 'A');

    // The server never reads: the send buffers fill and the send time-out
    // ends the call, which does not wait on as if the time-out were a retry.
    ASSERT_EQ(sock_set_timeouts(p.client, 300), 1);
    // 64 << 20 is 67,108,864 bytes, far more than the socket buffers hold, so the send must block
    // until its timeout.
    const std::vector<char> big(64u << 20, 'Z');
    const std::atomic<int32_t> running{1};
    const auto t0 = clock_type::now();
    EXPECT_EQ(sock_send_all(p.client, big.data(), big.size(), &running), -1);
    EXPECT_LT(ms_since(t0), 15000);
}

TEST(NetLoopback, SendNowNeverWaitsAndWritableWaitsForRoom)
{
    loopback_pair p;
    ASSERT_GE(p.server, 0);
    EXPECT_EQ(sock_wait_writable(p.client, 5000), 1) << "a new connection has room";
    // Fill the buffers without reading; each send returns at once.
    const std::vector<char> chunk(64 * 1024, 'F');
    long total = 0;
    long n = 0;
    const auto t0 = clock_type::now();
    // At most 4096 chunks of 64 KiB (256 MiB). The loop stops at the first result that is not
    // positive, which must be SOCK_NOTHING_YET.
    for (int i = 0; i < 4096 && (n = sock_send_now(p.client, chunk.data(), chunk.size())) > 0; ++i)
        total += n;
    ASSERT_EQ(n, SOCK_NOTHING_YET) << "the buffers took " << total << " bytes and no end";
    EXPECT_LT(ms_since(t0), 10000);
    EXPECT_GT(total, 0);
    const auto t1 = clock_type::now();
    // A 200 ms wait returning 0 only after at least 100 ms shows that it really waited.
    EXPECT_EQ(sock_wait_writable(p.client, 200), 0) << "a full socket reported room";
    EXPECT_GE(ms_since(t1), 100);
    // Reading everything makes room again.
    std::vector<char> buf(64 * 1024);
    long drained = 0;
    const auto deadline = clock_type::now() + std::chrono::seconds(20);
    // An idle 1 s wait just loops again; the 20 s deadline bounds the drain.
    while (drained < total && clock_type::now() < deadline) {
        if (sock_wait_readable(p.server, 1000) != 1)
            continue;
        const long got = sock_recv_now(p.server, buf.data(), buf.size());
        ASSERT_NE(got, -1);
        ASSERT_NE(got, 0) << "the peer closed";
        if (got > 0)
            drained += got;
    }
    EXPECT_EQ(drained, total);
    EXPECT_EQ(sock_wait_writable(p.client, 5000), 1);
    EXPECT_GT(sock_send_now(p.client, chunk.data(), chunk.size()), 0);
}

TEST(NetLoopback, DatagramReceiversShareAPortWhileAServersSocketHoldsItsOwn)
{
    ASSERT_TRUE(net_startup());
    int first = udp_open_bound(ipv4_endpoint(LOOPBACK, 0), 1);
    ASSERT_GE(first, 0);
    ipv4_endpoint at;
    ASSERT_TRUE(sock_local_endpoint(first, &at));
    // Binding a second socket to the same port succeeds with udp_open_bound.
    int second = udp_open_bound(at, 1);
    EXPECT_GE(second, 0) << "receivers of one port share it";

    bool taken = true;
    // udp_bind_at resets taken to false on success, then refuses a second bind to the same port
    // and sets it.
    int own = udp_bind_at(ipv4_endpoint(LOOPBACK, 0), &taken);
    ASSERT_GE(own, 0);
    EXPECT_FALSE(taken);
    ipv4_endpoint own_at;
    ASSERT_TRUE(sock_local_endpoint(own, &own_at));
    EXPECT_EQ(udp_bind_at(own_at, &taken), -1);
    EXPECT_TRUE(taken);
    for (int* s : {&first, &second, &own})
        sock_close(s);
}

} // namespace
