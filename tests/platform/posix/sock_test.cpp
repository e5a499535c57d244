// The plain values of the socket layer against the system's own: byte order
// of the address, what the poll set reports and what accept tells its
// caller.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/net.h"
#include "platform/net/net_stream.h"

namespace {

TEST(Ipv4Endpoint, KeepsHostOrderBothWays)
{
    // The checks read the stored bytes directly, so they pass only if the high byte comes first:
    // 0x7F000102 is stored as 7F 00 01 02 and 0x1234 as 12 34, whatever the machine's own order.
    const sockaddr_in a = make_ipv4(0x7F000102u, 0x1234);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.sin_addr.s_addr)[0], 127); // network order on the wire
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&a.sin_port)[0], 0x12);
    // Going back through ipv4_endpoint and to_sockaddr must give the host values again and rebuild
    // the same fields, so the conversion is checked in both directions.
    const ipv4_endpoint e(a);
    EXPECT_EQ(e.addr, 0x7F000102u);
    EXPECT_EQ(e.port, 0x1234);
    const sockaddr_in back = to_sockaddr(e);
    EXPECT_EQ(back.sin_family, AF_INET);
    EXPECT_EQ(back.sin_addr.s_addr, a.sin_addr.s_addr);
    EXPECT_EQ(back.sin_port, a.sin_port);
}

TEST(PollSet, ReportsOnlyTheSocketWithData)
{
    int quiet[2], talking[2];
    // Index 0 of each pair is watched; index 1 is the peer the test writes to or closes.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, quiet), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, talking), 0);
    poll_set set;
    set.add(quiet[0]);
    set.add(talking[0]);
    // A zero timeout returns at once, and with nothing written no socket is ready.
    EXPECT_EQ(set.wait(0), 0);
    ASSERT_EQ(write(talking[1], "x", 1), 1);
    EXPECT_EQ(set.wait(5000), 1);
    // Indices follow the order of add: 0 is quiet[0] and 1 is talking[0].
    EXPECT_FALSE(set.ready(0));
    EXPECT_TRUE(set.ready(1));
    EXPECT_EQ(set.sock(1), talking[0]);
    char c = 0;
    // These three reads give the three results sock_recv_now reports: 1 for the byte,
    // SOCK_NOTHING_YET while the buffer is empty but the peer is open, and 0 once the peer has
    // closed.
    EXPECT_EQ(sock_recv_now(talking[0], &c, 1), 1);
    EXPECT_EQ(sock_recv_now(talking[0], &c, 1), SOCK_NOTHING_YET);
    close(talking[1]);
    EXPECT_EQ(sock_recv_now(talking[0], &c, 1), 0); // the peer's close
    for (int fd : {quiet[0], quiet[1], talking[0]})
        close(fd);
}

TEST(PollSet, RefusesMoreThanItHolds)
{
    poll_set set;
    // Made-up descriptor numbers are enough, because this test only fills the set and never waits
    // on it.
    for (size_t i = 0; i < poll_set::CAPACITY; ++i)
        EXPECT_TRUE(set.add(100 + static_cast<int>(i)));
    EXPECT_FALSE(set.add(1));
    EXPECT_EQ(set.size(), poll_set::CAPACITY);
}

TEST(TcpListen, AcceptGivesThePeerAndABrokenListenerIsFatal)
{
    // Port 0 lets the system choose a free port, and getsockname reads the one it chose.
    const int l = tcp_listen(ipv4_endpoint(0x7F000001u, 0), 4);
    ASSERT_GE(l, 0);
    sockaddr_in at{};
    socklen_t len = sizeof at;
    ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&at), &len), 0);
    const int c = tcp_connect(ipv4_endpoint(at), 3);
    ASSERT_GE(c, 0);
    ipv4_endpoint peer;
    // why starts as retry, so the check after the failed accept shows that sock_accept set it.
    accept_failure why = accept_failure::retry;
    const int a = sock_accept(l, &peer, &why);
    ASSERT_GE(a, 0);
    EXPECT_EQ(peer.addr, 0x7F000001u);
    uint32_t seen = 0;
    EXPECT_TRUE(sock_peer_ipv4(a, &seen));
    EXPECT_EQ(seen, 0x7F000001u);
    sock_release(a);
    sock_release(c);
    sock_release(l);
    EXPECT_EQ(sock_accept(l, &peer, &why), -1); // EBADF: nothing to wait out
    EXPECT_EQ(why, accept_failure::fatal);
}

} // namespace
