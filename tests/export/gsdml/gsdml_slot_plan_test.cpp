// The slot plan of the UseableModules element: slot numbers, its order of
// module kinds, and the kinds each expansion type occupies.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "export/gsdml/gsdml_slot_plan.h"
#include "tests/export/gsdml_cases.h"

namespace {

using plan_t = std::vector<std::string>;

// Same starting point as in the module tests: the first golden case with only the seven I/O counts
// replaced.
config_workspace base(const gsdml_cases::io& counts)
{
    config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]);
    gsdml_cases::apply_counts(ws, counts);
    return ws;
}

// By default there is no channel control and a value-initialised poll setting.
plan_t plan_of(config_workspace& ws, bool channel_control = false, gsdml_rtu_poll poll = {})
{
    return gsdml_slot_plan(ws.config, ws.pid, channel_control, poll);
}

TEST(gsdml_slot_plan, device_modules_only)
{
    config_workspace ws = base({16, 14, 4, 0, 0, 0, 0});
    EXPECT_EQ(plan_of(ws), (plan_t{"RK7300_DI_ID", "RK7300_DO_ID", "RK7300_AI_ID"}));
    config_workspace none = base({0, 0, 0, 0, 0, 0, 0});
    EXPECT_TRUE(plan_of(none).empty());
    // The buffer is prefilled with 'x' so the test can tell whether anything was written into it.
    std::vector<char> body(4096, 'x');
    int slots = -1;
    // With no modules, nothing is written, 0 bytes are returned and 0 slots are reported.
    EXPECT_EQ(gsdml_write_useable_modules({body.data(), body.size()}, none.config, false, {}, &slots), 0);
    EXPECT_EQ(slots, 0);
    EXPECT_EQ(body[0], 'x');
}

TEST(gsdml_slot_plan, own_ao_before_ti_network_ti_before_ao)
{
    config_workspace ws = base({0, 0, 0, 2, 2, 0, 0});
    cfg_net_module(ws.config, 0).set_type(54); // RK8609TK: TI, AO
    // The device's own modules list AO before TI, while network type 54 lists TI before AO. Any
    // network module adds NMEXT_STAT at the end.
    EXPECT_EQ(plan_of(ws), (plan_t{"RK7300_AO_ID", "RK7300_TI_ID", "NNMEXT1_TI_ID", "NNMEXT1_AO_ID",
                                   "RK7300_NMEXT_STAT_ID"}));
}

TEST(gsdml_slot_plan, local_slot_then_alarm)
{
    config_workspace ws = base({16, 14, 0, 0, 0, 0, 0});
    // Slot index 2 with code 13 gives MEXT3 AI, TI and AO after the device's own modules, followed
    // by the alarm module.
    cfg_profi_io(ws.config).set_u8(PIO_MEXT_TYPES + 2, 13);
    EXPECT_EQ(plan_of(ws), (plan_t{"RK7300_DI_ID", "RK7300_DO_ID", "RK7300_MEXT3_AI_ID", "RK7300_MEXT3_TI_ID",
                                   "RK7300_MEXT3_AO_ID", "RK7300_ALARM_ID"}));
    // A code without module still asks for the alarm module.
    config_workspace odd = base({0, 0, 0, 0, 0, 0, 0});
    cfg_profi_io(odd.config).set_u8(PIO_MEXT_TYPES + 5, 200);
    EXPECT_EQ(plan_of(odd), (plan_t{"RK7300_ALARM_ID"}));
}

TEST(gsdml_slot_plan, network_weighing_module_and_status)
{
    config_workspace ws = base({0, 0, 0, 0, 0, 0, 0});
    // Network index 1 with type 56 gives the ten weighing items followed by the status module.
    cfg_net_module(ws.config, 1).set_type(56);
    const plan_t want = {"NNMEXT2_WH_ID",     "NNMEXT2_WH_SAMP_ID", "NNMEXT2_WH_MOD_ID",        "NNMEXT2_WH_CHNL_ID",
                         "NNMEXT2_WH_MAX_ID", "NNMEXT2_WH_MIN_ID",  "NNMEXT2_WH_RNG_ID",        "NNMEXT2_WH_ZERO_ID",
                         "NNMEXT2_WH_STABLE_RNG_ID", "NNMEXT2_WH_STABLE_ID", "RK7300_NMEXT_STAT_ID"};
    EXPECT_EQ(plan_of(ws), want);
    config_workspace gate = base({0, 0, 0, 0, 0, 0, 0});
    // Type 59 gives no items of its own but still adds the status module.
    cfg_net_module(gate.config, 4).set_type(59);
    EXPECT_EQ(plan_of(gate), (plan_t{"RK7300_NMEXT_STAT_ID"}));
    cfg_net_module(gate.config, 4).set_type(64); // no network module at all
    EXPECT_TRUE(plan_of(gate).empty());
}

TEST(gsdml_slot_plan, rtu_channels_poll_modules_and_channel_control)
{
    config_workspace ws = base({0, 0, 0, 0, 0, 0, 0});
    // Channel control alone adds nothing; MODDIS needs at least one RTU channel.
    EXPECT_TRUE(plan_of(ws, true).empty()); // no channel: no MODDIS
    modeltest::set_channel(ws, 0, {3, 2, 0, 0, 1, 1, "a"});
    modeltest::set_channel(ws, 1, {3, 2, 0, 0, 1, 1, "b"});
    // Two channels give their modules in channel order, then MODDIS (because channel control is
    // on), then the alarm module.
    EXPECT_EQ(plan_of(ws, true),
              (plan_t{"RK7300_MOD_ID_1", "RK7300_MOD_ID_2", "RK7300_MODDIS_ID", "RK7300_ALARM_ID"}));
    // With poll {true, 0, 4}, channel 1's module is left out. With {true, 4, 4}, both channel
    // modules stay, and MODDIS goes because channel control is off.
    EXPECT_EQ(plan_of(ws, true, {true, 0, 4}), (plan_t{"RK7300_MOD_ID_2", "RK7300_MODDIS_ID", "RK7300_ALARM_ID"}));
    EXPECT_EQ(plan_of(ws, false, {true, 4, 4}), (plan_t{"RK7300_MOD_ID_1", "RK7300_MOD_ID_2", "RK7300_ALARM_ID"}));
}

TEST(gsdml_slot_plan, pid_loops_take_two_slots_each_and_the_count_is_clamped)
{
    config_workspace ws = base({0, 0, 0, 2, 0, 0, 0});
    // Device type 70 with PID enabled turns the analog outputs into AQ_IN, followed by an SV slot
    // and a mode slot per loop.
    cfg_profi_io(ws.config).set_u8(PIO_DEVICE_TYPE, 70);
    ws.config.set_u8(CFG_PID_ENABLE, 1);
    ws.pid.set_count(3);
    EXPECT_EQ(plan_of(ws), (plan_t{"RK8800_AQ_IN_ID", "RK8800_SV_Kp_Ki_KD_0_ID", "RK8800_Mode_SCH_QCH_0_ID",
                                   "RK8800_SV_Kp_Ki_KD_1_ID", "RK8800_Mode_SCH_QCH_1_ID", "RK8800_SV_Kp_Ki_KD_2_ID",
                                   "RK8800_Mode_SCH_QCH_2_ID"}));
    // A loop count of 12 is clamped to 8, giving 1 plus 2×8 = 17 entries. The clamp is written
    // back into ws.pid.
    ws.pid.set_count(12);
    EXPECT_EQ(plan_of(ws).size(), 1u + 16u);
    EXPECT_EQ(ws.pid.count(), 8);
    // With PID off, the count is neither used nor clamped, so it stays 12.
    ws.config.set_u8(CFG_PID_ENABLE, 0); // PID off: the plain analog outputs
    ws.pid.set_count(12);
    EXPECT_EQ(plan_of(ws), (plan_t{"RK7300_AO_ID"}));
    EXPECT_EQ(ws.pid.count(), 12);
}

TEST(gsdml_slot_plan, weighing_orders_of_type_56_and_the_rest)
{
    // A single weighing channel gives ten entries, ending with WH_STABLE. Device type 56 gives
    // fourteen, in a different order.
    config_workspace ws = base({0, 0, 0, 0, 0, 0, 1});
    EXPECT_EQ(plan_of(ws)[1], "RK7300_WH_SAMP_ID");
    EXPECT_EQ(plan_of(ws).back(), "RK7300_WH_STABLE_ID");
    EXPECT_EQ(plan_of(ws).size(), 10u);
    cfg_profi_io(ws.config).set_u8(PIO_DEVICE_TYPE, 56);
    const plan_t p = plan_of(ws);
    ASSERT_EQ(p.size(), 14u);
    EXPECT_EQ(p[1], "RK7300_WH_CHNL_ID");
    EXPECT_EQ(p[6], "RK7300_WHIN_STEADY_ID");
    EXPECT_EQ(p[12], "RK7300_WH_STABLE_RNG_ID");
}

// The kinds a slot of each type occupies, as the slot plan's own tables list
// them; the slot plan takes them from the module tables, so the two must agree.
TEST(gsdml_slot_plan, expansion_kinds_agree_with_the_slot_tables)
{
    // The kind string per local slot code; an empty string means the code occupies nothing.
    const std::map<std::string, std::vector<int>> local = {
        {"DI DO", {1, 2, 17}}, {"DI", {3, 19}}, {"DO", {4, 18}}, {"AI", {5, 7, 20, 22, 27}},
        {"AI AO", {6, 21, 28}}, {"AI TI", {8, 23}}, {"TI", {9, 10, 12, 14, 25, 26, 29, 30}},
        {"AI TI AO", {13}}, {"AO", {15, 16, 24}}, {"", {0, 11, 31, 32, 255}},
    };
    // C stands for the counter group of three slots, and W for the weighing group of ten.
    const std::map<std::string, std::vector<int>> network = {
        {"DI", {2, 39}}, {"DO", {3, 38}}, {"AI", {7, 9, 41, 43, 48}},
        {"TI", {12, 13, 16, 23, 24, 25, 35, 36, 46, 47}}, {"AO", {14, 15, 45}}, {"DI DO", {22, 26, 37}},
        {"AI AO", {8, 42, 49}}, {"AI TI", {10, 44, 62, 63}}, {"TI AO", {54, 55}}, {"DI DO AI", {1, 28}},
        {"DI DO AO", {29, 51}}, {"AI TI AO", {11, 34}}, {"DI DO AI AO", {4, 30, 31, 33, 40, 52}},
        {"DI DO TI AO", {5}}, {"DI DO AI TI", {50}}, {"DI DO AI TI AO", {6, 32, 53}},
        {"DI DO AI C", {17}}, {"DI DO AI TI C", {18}}, {"DI DO AO C", {19}}, {"DI DO AI AO C", {20}},
        {"C", {27}}, {"W", {21, 56}}, {"", {57, 58, 59, 60, 61}},
    };
    // Keeps the IDs with the given prefix and strips the prefix and the trailing "_ID". Each group
    // collapses to one letter: "NNMEXT6_PLUS_STAT_ID" becomes "C", plain WH becomes "W", and the
    // other PLUS_ and WH_ members are dropped.
    const auto kinds = [](const plan_t& p, const std::string& prefix) {
        std::string s;
        for (std::string id : p) {
            // rfind with position 0 only matches at the start, which makes it a starts-with test.
            if (id.rfind(prefix, 0) != 0)
                continue;
            id = id.substr(prefix.size(), id.size() - prefix.size() - 3);
            const std::string k = id == "PLUS_STAT" ? "C" : id == "WH" ? "W" : id;
            if (id.rfind("PLUS_", 0) == 0 && id != "PLUS_STAT")
                continue;
            if (id.rfind("WH_", 0) == 0)
                continue;
            s += (s.empty() ? "" : " ") + k;
        }
        return s;
    };
    for (const auto& [want, codes] : local)
        for (int code : codes) {
            config_workspace ws = base({0, 0, 0, 0, 0, 0, 0});
            // Slot index 3 appears as MEXT4.
            cfg_profi_io(ws.config).set_u8(PIO_MEXT_TYPES + 3, static_cast<uint8_t>(code));
            EXPECT_EQ(kinds(plan_of(ws), "RK7300_MEXT4_"), want) << "slot code " << code;
        }
    for (const auto& [want, types] : network)
        for (int type : types) {
            config_workspace ws = base({0, 0, 0, 0, 0, 0, 0});
            // Network index 5 appears as NNMEXT6.
            cfg_net_module(ws.config, 5).set_type(static_cast<uint16_t>(type));
            const plan_t p = plan_of(ws);
            EXPECT_EQ(kinds(p, "NNMEXT6_"), want) << "network type " << type;
            const size_t counters = std::count(want.begin(), want.end(), 'C');
            const size_t weighing = std::count(want.begin(), want.end(), 'W');
            size_t plain = 0;
            for (const char* k : {"DI", "DO", "AI", "TI", "AO"})
                plain += want.find(k) != std::string::npos;
            // One slot per plain kind, three per counter group, ten per weighing group, plus the
            // status slot. For example, type 17 ("DI DO AI C") gives 3 + 3 + 1 = 7 slots.
            EXPECT_EQ(p.size(), plain + 3 * counters + 10 * weighing + 1) << "network type " << type;
        }
}

TEST(gsdml_slot_plan, net_module_refs_report_the_next_slot)
{
    std::vector<char> body(4096);
    gsdml_io_counts counts;
    counts.di = 1;
    counts.counter = 2;
    int next = 0;
    // Starting at slot 7 with module index 2 (NNMEXT3), DI takes slot 7 and the counter group
    // takes 8 to 10, so the next free slot is 11. Two counters still give one group of three
    // references.
    const int n = gsdml_write_net_module_refs(7, {body.data(), body.size()}, 2, counts, &next);
    ASSERT_GT(n, 0);
    EXPECT_EQ(next, 11);
    const std::string i24(24, ' ');
    EXPECT_EQ(std::string(body.data(), static_cast<size_t>(n)),
              i24 + "<ModuleItemRef ModuleItemTarget=\"NNMEXT3_DI_ID\" FixedInSlots=\"7\"/>\r\n" + i24 +
                  "<ModuleItemRef ModuleItemTarget=\"NNMEXT3_PLUS_STAT_ID\" FixedInSlots=\"8\"/>\r\n" + i24 +
                  "<ModuleItemRef ModuleItemTarget=\"NNMEXT3_PLUS_CNNT_ID\" FixedInSlots=\"9\"/>\r\n" + i24 +
                  "<ModuleItemRef ModuleItemTarget=\"NNMEXT3_PLUS_MODE_ID\" FixedInSlots=\"10\"/>\r\n");
    // Ten bytes cannot hold the first reference, so the call returns -1 and reports the starting
    // slot 7 as next.
    EXPECT_EQ(gsdml_write_net_module_refs(7, {body.data(), 10}, 2, counts, &next), -1);
    EXPECT_EQ(next, 7);
}

} // namespace
