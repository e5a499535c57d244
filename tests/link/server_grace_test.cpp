// How long a connection that finds every identification place taken waits
// for one: to the millisecond at each of its bounds, and live, with a
// simulated device connecting in while a silent one holds the only place.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/link/server_rig.h"

namespace {

using namespace std::chrono_literals;
using namespace servertest;
using clock_type = std::chrono::steady_clock;

// Each row: a moment `now_ms` after the connection was accepted, and whether
// it still waits then (admit refuses it once now reaches the limit). The
// server's defaults: identify_ms 3000, grace 100, expect 400.
TEST(ServerGrace, WaitLimitAtEachBound)
{
    constexpr int NEVER = -3600 * 1000; // no place came free, nobody was asked, for an hour
    struct row {
        const char* key;
        int identify_ms; // 0: the default
        int freed_ms;    // when a place last came free, from the accept
        int asked_ms;    // when the newest connection being identified was asked
        int now_ms;
        bool waits;
    };
    const row rows[] = {
        {"grace, one short", 0, NEVER, NEVER, 99, true},
        {"grace, at it", 0, NEVER, NEVER, 100, false},
        {"grace, one past", 0, NEVER, NEVER, 101, false},
        {"freed while waiting, one short", 0, 50, NEVER, 149, true},
        {"freed while waiting, at it", 0, 50, NEVER, 150, false},
        {"freed before the accept counts from the accept", 0, -30, NEVER, 99, true},
        {"freed before the accept, at the grace", 0, -30, NEVER, 100, false},
        {"asked at the accept, one short", 0, NEVER, 0, 399, true},
        {"asked at the accept, at it", 0, NEVER, 0, 400, false},
        {"asked before the accept, still the grace", 0, NEVER, -350, 99, true},
        {"asked before the accept, at the grace", 0, NEVER, -350, 100, false},
        {"places keep being asked, one short of identify_ms", 0, NEVER, 2900, 2999, true},
        {"places keep being asked, at identify_ms", 0, NEVER, 2900, 3000, false},
        {"identify_ms shorter than the grace, one short", 50, NEVER, NEVER, 99, true},
        {"identify_ms shorter than the grace, at it", 50, NEVER, NEVER, 100, false},
        {"identify_ms shorter, freed late", 50, 80, NEVER, 99, true},
        {"identify_ms shorter, freed late, at the grace", 50, 80, NEVER, 100, false},
    };
    const clock_type::time_point accepted = clock_type::now();
    const auto at = [&](int ms) { return accepted + std::chrono::milliseconds(ms); };
    for (const row& r : rows) {
        SCOPED_TRACE(r.key);
        server_config cfg;
        if (r.identify_ms != 0)
            cfg.identify_ms = r.identify_ms;
        const clock_type::time_point limit = identify_wait_limit(cfg, accepted, at(r.freed_ms), at(r.asked_ms));
        EXPECT_EQ(at(r.now_ms) < limit, r.waits);
    }
}

// A silent device holds the only identification place and was asked long
// enough ago that no place is expected: a device that connects then is
// refused after the grace, not before it and not at identify_ms, and is
// never asked who it is.
TEST(ServerGrace, RefusedAfterTheGraceWhenNoPlaceComesFree)
{
    struct live_case {
        const char* key;
        int grace_ms; // 0: the default, 100
        int least_ms; // the refusal comes no sooner after the connect
    };
    const live_case cases[] = {
        {"grace-default", 0, 100},
        {"grace-longer", 300, 300},
    };
    for (const live_case& c : cases) {
        SCOPED_TRACE(c.key);
        server_rig rig(c.key);
        rig.s.cfg.max_identifying = 1;
        rig.s.cfg.identify_ms = 30000; // the silent device keeps its place
        if (c.grace_ms != 0)
            rig.s.cfg.identify_grace_ms = c.grace_ms;
        ASSERT_TRUE(rig.start());

        sim::device silent_dev;
        sim::recorder silent_rec;
        sim::connect_in_client silent(silent_dev, silent_rec);
        set_info(silent_dev, 1, 0x0A000001u, "silent");
        never_identifies(silent);
        ASSERT_TRUE(silent.start(rig.server()));
        ASSERT_TRUE(rig.view.pump_until([&] { return server_connection_counts(rig.s).identifying == 1; }, 2s));
        // Asked before the count showed it: past identify_expect_ms from
        // here, no place is expected any more.
        std::this_thread::sleep_for(std::chrono::milliseconds(rig.s.cfg.identify_expect_ms + 50));

        sim::device dev;
        sim::recorder rec;
        sim::connect_in_client late(dev, rec);
        set_info(dev, 2, 0x0A000002u, "late");
        const clock_type::time_point t0 = clock_type::now();
        ASSERT_TRUE(late.start(rig.server()));
        ASSERT_TRUE(late.wait_ended(2500ms)) << "held toward identify_ms, not refused after the grace";
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - t0);
        EXPECT_GE(waited.count(), c.least_ms) << "refused before the grace was over";
        EXPECT_EQ(rec.conn(late.record_index()).raw, sim::bytes{}) << "a refused device was asked who it is";
        // The silent device was asked, once; its reader sends on its own thread.
        const auto asked_by = clock_type::now() + 2s;
        while (silent_rec.conn(silent.record_index()).raw.empty() && clock_type::now() < asked_by)
            std::this_thread::sleep_for(5ms);
        EXPECT_EQ(silent_rec.conn(silent.record_index()).raw, INFO_REQUEST_FRAME);
        const server_counts counts = server_connection_counts(rig.s);
        EXPECT_EQ(counts.refused, 1u);
        EXPECT_EQ(counts.identifying, 1u);
        EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.has_status("LAN 服务器连接过多, 已拒绝 1"); }, 1s));
        EXPECT_TRUE(rig.view.rows.empty());
        silent.stop();
    }
}

} // namespace
