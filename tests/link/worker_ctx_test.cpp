#include <gtest/gtest.h>

#include <cstring>

#include "link/search.h"
#include "link/worker_ctx.h"
#include "platform/net/sock_listen.h"
#include "tests/system_support.h"

namespace {

using testsupport::descriptor_open;

// A context straight from zeroed memory holds 0 in every socket field:
// clearing it must not close descriptor 0 (standard input), while real
// sockets in any field are closed.
TEST(WorkerCtx, ClearClosesItsSocketsOnlyAndGoesIdle)
{
    // Where there is no descriptor 0 (Windows sockets), none can be closed.
    const bool has_zero = testsupport::system_has_descriptor_zero();
    if (has_zero) {
        ASSERT_TRUE(testsupport::hold_descriptor_zero()) << "descriptor 0 is needed as a bystander";
    }
    // A plain worker's context zeroed, and the search receiver's with real
    // sockets among zeroed slots.
    worker_ctx zeroed;
    zeroed.sock = 0;
    search_rx_worker ctx;
    ctx.sock = tcp_listen_at(ipv4_endpoint(0x7F000001, 0), 1, nullptr);
    for (int& s : ctx.sock_slots)
        s = 0;
    ctx.sock_slots[3] = udp_bind_at(ipv4_endpoint(0x7F000001, 0), nullptr);
    ctx.sock_slots[15] = udp_bind_at(ipv4_endpoint(0x7F000001, 0), nullptr);
    const int opened[] = {ctx.sock, ctx.sock_slots[3], ctx.sock_slots[15]};
    ctx.state = WORKER_RUNNING;
    ctx.ready = 1;
    zeroed.peer.port = MODULE_PORT;
    ctx.peer.port = LINK_PORT;

    zeroed.clear();
    ctx.clear();

    if (has_zero) {
        EXPECT_TRUE(descriptor_open(0)) << "descriptor 0 was closed";
    }
    for (int fd : opened)
        EXPECT_FALSE(descriptor_open(fd)) << fd;
    EXPECT_EQ(ctx.sock, -1);
    EXPECT_EQ(zeroed.sock, -1);
    for (int s : ctx.sock_slots)
        EXPECT_EQ(s, -1);
    EXPECT_EQ(ctx.state.load(), WORKER_ENDED);
    EXPECT_EQ(ctx.ready.load(), 0);
    EXPECT_EQ(zeroed.peer.port, 0);
    EXPECT_EQ(ctx.peer.port, 0);
}

} // namespace
