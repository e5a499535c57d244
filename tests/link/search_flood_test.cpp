// A discovery flood: thousands of devices answering at once reach the view
// in a few batched calls, each reading the rows once, so the
// user-interface thread keeps up.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/net/sock_listen.h"
#include "tests/link/search_rig.h"
#include "tests/sim/sim_address.h"

namespace {

using namespace std::chrono_literals;

sim::disc_identity flood_identity(unsigned i)
{
    sim::disc_identity id;
    id.mac = {0x02, 0x77, 0x00, 0x00, static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)};
    id.ip = 0x0A000000u | i;
    id.name = "flood-" + std::to_string(i);
    return id;
}

// Sends every reply `passes` times to `to`, in small bursts so loopback
// keeps most of them. Runs on its own thread until done or stopped.
void flood(const ipv4_endpoint& from, const ipv4_endpoint& to, unsigned devices, int passes,
           const std::atomic<bool>& stop)
{
    const int s = udp_bind_at(from, nullptr);
    if (s < 0)
        return;
    for (int p = 0; p < passes && !stop.load(); ++p)
        for (unsigned i = 0; i < devices && !stop.load(); ++i) {
            const sim::bytes b = sim::disc_reply_bytes(flood_identity(i));
            sock_sendto(s, b.data(), b.size(), to);
            if (i % 40 == 39)
                std::this_thread::sleep_for(1ms);
        }
    sock_release(s);
}

TEST(SearchFlood, RowsArriveInBatchesThatReadTheListOnce)
{
    constexpr unsigned devices = 5000;
    search_rig rig("search-flood", {"lo-flood"});
    ASSERT_TRUE(rig.started);
    rig.s.cfg.rounds = 10; // a one-second window
    on_search(rig.s);
    ASSERT_TRUE(rig.view.pump_until([&] { return rig.s.search_rx_ctx.ready.load() == 1; }, 2s));

    std::atomic<bool> stop{false};
    const ipv4_endpoint from = ipv4_endpoint(sim::address_candidate("search-flood/sender", 0), 0);
    const ipv4_endpoint to = ipv4_endpoint(rig.addrs[0], rig.s.cfg.reply_port);
    std::thread sender(flood, from, to, devices, 2, std::cref(stop));
    const bool finished = rig.finish(10s);
    stop.store(true);
    sender.join();
    ASSERT_TRUE(finished);

    // Enough replies survive loopback to make it a flood (most do; a build
    // under ThreadSanitizer on a busy machine may keep fewer than half);
    // every listed device has one row.
    const size_t listed = rig.devices.size();
    EXPECT_GT(listed, devices / 10);
    EXPECT_EQ(rig.view.rows.size(), listed);
    std::set<std::string> macs;
    for (const auto& r : rig.view.rows)
        macs.insert(r[VIEW_COL_MAC]);
    EXPECT_EQ(macs.size(), rig.view.rows.size());

    // A handful of calls, not one per device; each batch reads every row
    // once (its MAC and mode cells), not once per new device.
    const long posts = rig.view.posts.load();
    EXPECT_LT(posts, 60);
    EXPECT_LE(rig.view.cell_reads, 2L * posts * static_cast<long>(listed));
}

} // namespace
