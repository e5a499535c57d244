// The server stopped at every moment of its start: before it listens, as
// it reaches accept, and while accept waits. Each stop ends the server
// thread within bounds; one that came just before accept once left it
// waiting for the next connection on Windows.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "link/incoming_server.h"
#include "platform/net/sock.h"
#include "tests/link/server_rig.h"

namespace {

using namespace std::chrono_literals;
using namespace servertest;

TEST(ServerStopRace, StopAtAnyMomentOfTheStartEndsTheServer)
{
    constexpr int ROUNDS = 40;
    for (int round = 0; round < ROUNDS; ++round) {
        server_rig rig("server-stop-race");
        ASSERT_EQ(on_server_start(rig.s), 1) << round;
        // Most rounds stop as the thread comes up; some once it listens.
        if (round % 4 == 3)
            ASSERT_TRUE(rig.view.pump_until([&] { return rig.view.port_edit == false; }, 5s)) << round;
        else if (round % 4 == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 7));
        std::future<void> stopped = std::async(std::launch::async, [&] { server_stop(rig.s); });
        // A working stop takes milliseconds; a lost one waits for a
        // connection that never comes.
        const bool ended = stopped.wait_for(10s) == std::future_status::ready;
        if (!ended) {
            int c = tcp_connect(rig.server(), 5); // lets the accept go, so the test can end
            stopped.wait_for(10s);
            sock_close(&c);
        }
        stopped.wait();
        ASSERT_TRUE(ended) << "server_stop waited for a connection (round " << round << ")";
        EXPECT_EQ(rig.s.server_ctx.state.load(), WORKER_ENDED) << round;
        // (A refused connect takes a second on Windows: looked at now and then.)
        if (round % 10 == 0) {
            EXPECT_LT(tcp_connect(rig.server(), 1), 0) << "still listening after round " << round;
        }
    }
}

} // namespace
