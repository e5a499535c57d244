#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "link/worker_ctx.h"

namespace {

bool fd_open(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

// A context straight from zeroed memory holds 0 in every socket field:
// clearing it must not close descriptor 0 (standard input), while real
// sockets in any field are closed.
TEST(WorkerCtx, ClearClosesItsSocketsOnlyAndGoesIdle)
{
    if (!fd_open(0)) {
        ASSERT_EQ(open("/dev/null", O_RDONLY), 0) << "descriptor 0 is needed as a bystander";
    }
    worker_ctx ctx;
    ctx.sock = socket(AF_INET, SOCK_STREAM, 0);
    ctx.second_sock = 0;
    for (int& s : ctx.sock_slots)
        s = 0;
    ctx.sock_slots[3] = socket(AF_INET, SOCK_DGRAM, 0);
    ctx.sock_slots[15] = socket(AF_INET, SOCK_DGRAM, 0);
    const int opened[] = {ctx.sock, ctx.sock_slots[3], ctx.sock_slots[15]};
    ctx.state = WORKER_RUNNING;
    ctx.ready = 1;
    ctx.owner = &ctx;
    ctx.peer.port = LINK_PORT;

    ctx.clear();

    EXPECT_TRUE(fd_open(0)) << "descriptor 0 was closed";
    for (int fd : opened)
        EXPECT_FALSE(fd_open(fd)) << fd;
    EXPECT_EQ(ctx.sock, -1);
    EXPECT_EQ(ctx.second_sock, -1);
    for (int s : ctx.sock_slots)
        EXPECT_EQ(s, -1);
    EXPECT_EQ(ctx.state.load(), WORKER_ENDED);
    EXPECT_EQ(ctx.ready.load(), 0);
    EXPECT_EQ(ctx.owner, nullptr);
    EXPECT_EQ(ctx.peer.port, 0);
}

} // namespace
