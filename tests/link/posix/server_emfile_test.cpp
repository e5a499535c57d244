// The incoming-device server when accept runs out of descriptors: the
// soft descriptor limit is a POSIX resource limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/incoming_server.h"
#include "platform/net/net.h"
#include "tests/link/server_rig.h"
#include "tests/system_support.h"

namespace {

using namespace std::chrono_literals;
using namespace servertest;

// The soft descriptor limit lowered so that accept fails with EMFILE while
// a connection waits in the backlog; restored whatever happens.
class descriptor_squeeze {
public:
    descriptor_squeeze()
    {
        getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit low = saved_;
        low.rlim_cur = testsupport::open_descriptor_count() + 8;
        setrlimit(RLIMIT_NOFILE, &low);
        for (int fd; (fd = dup(STDERR_FILENO)) >= 0;)
            fillers_.push_back(fd);
    }
    ~descriptor_squeeze() { release(); }
    void release()
    {
        for (int fd : fillers_)
            close(fd);
        fillers_.clear();
        setrlimit(RLIMIT_NOFILE, &saved_);
    }
    bool full()
    {
        const int fd = dup(STDERR_FILENO);
        if (fd >= 0)
            fillers_.push_back(fd);
        return fd < 0 && errno == EMFILE && !fillers_.empty();
    }

private:
    rlimit saved_{};
    std::vector<int> fillers_;
};

// GCC says __SANITIZE_ADDRESS__, clang __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define ROVD_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROVD_TEST_ASAN 1
#endif
#endif

TEST(ServerBounds, AcceptOutOfDescriptorsKeepsServing)
{
#if defined(ROVD_TEST_ASAN)
    // The sanitizers test whether memory is readable through a pipe; with no
    // descriptor free every such check fails and is reported as an error of
    // whichever thread made it.
    GTEST_SKIP() << "needs free descriptors for the sanitizers' own checks";
#endif
    server_rig rig("bounds-emfile");
    rig.s.cfg.accept_backoff_ms = 20;
    ASSERT_TRUE(rig.start());
    const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(peer, 0);
    const sockaddr_in addr = to_sockaddr(rig.server());
    {
        descriptor_squeeze squeeze;
        ASSERT_TRUE(squeeze.full());
        // Completes in the backlog; accept has no descriptor to give it.
        ASSERT_EQ(connect(peer, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        std::this_thread::sleep_for(300ms);
        EXPECT_EQ(rig.s.server_ctx.state.load(), WORKER_RUNNING) << "the server ended at EMFILE";
    }
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1) << "the waiting connection was never taken";
    uint8_t buf[16];
    const ssize_t n = recv(peer, buf, sizeof buf, 0);
    EXPECT_EQ(sim::bytes(buf, buf + std::max<ssize_t>(n, 0)), INFO_REQUEST_FRAME);
    close(peer);
    rig.view.pump_for(20ms);
    EXPECT_FALSE(rig.view.has_status("LAN 服务器网络错误"));
}

} // namespace
