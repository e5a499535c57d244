// The value decoders as pure functions: rows from each of their tables, the
// info line forms, bounds, log bytes and the single-precision texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "monitor/windows/monitor_dispatch.h"
#include "ops/decode/monitor_decoders.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/monitor_tables.h"
#include "tests/sim/sim_monitor_module.h"

namespace {

using sim::bytes;

// The fields, in order: the module type from the last info frame, the selected module (0 for the
// main module, 2 for M2), the value column (0 for min, 1 for max), and a busy flag; a nonzero flag
// means a reference request is pending and sample frames are ignored.
monitor_decode_state state(uint8_t type, int selected = 0, int column = 0, int busy = 0)
{
    return {type, selected, column, busy};
}

monitor_decode_result decode(const bytes& p, const monitor_decode_state& s)
{
    // The whole frame is handed over, type and length byte included. The result carries the result
    // code, the text writes, the log text, and the module type, slot codes or thermocouple index
    // when the frame sets them.
    return monitor_decode_frame(p.data(), p.size(), s);
}

// The texts written, as (id, text) pairs in order.
std::vector<std::pair<int, std::string>> writes(const monitor_decode_result& r)
{
    // Writes are turned into plain pairs so that EXPECT_EQ can compare whole lists and print them
    // when they differ.
    std::vector<std::pair<int, std::string>> out;
    for (const auto& w : r.writes)
        out.emplace_back(w.id, w.text);
    return out;
}

int value_id(int ch) // 1-based
{
    // ch must be 1 or more, since CH01 is index 0 of aiq_value_ids.
    return aiq_value_ids[static_cast<size_t>(ch - 1)];
}

// milli divides by 1000 and tenth by 10; fiftieth divides by 50 with one decimal, so 1001 gives
// 20.02, shown as "20.0,". sample divides by 100000 with four decimals, so 123456789 gives
// "1234.5679". extra has no comma, and its 32.766998 shows the value went through a float. The
// decimal point is a period whatever the locale.
TEST(MonitorTexts, SinglePrecisionInTheCLocale)
{
    const struct {
        std::string got, want;
    } cases[] = {
        {monitor_text_milli(32767), "32.767,"},
        {monitor_text_extra(32767), "32.766998"},
        {monitor_text_milli(-1500), "-1.500,"},
        {monitor_text_tenth(1234), "123.4,"},
        {monitor_text_fiftieth(1001), "20.0,"}, // 20.02
        {monitor_text_fiftieth(-25), "-0.5,"},
        {monitor_text_count(-1), "-1,"},
        {monitor_text_sample(123456789), "1234.5679"},
        {monitor_text_sample(0), "0.0000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(MonitorTables, NamesBySlotCodeAndType)
{
    // Slot codes are looked up by their low five bits: 0x21 & 0x1F is 1.
    EXPECT_STREQ(slot_code_table[0x21 & 0x1F], "I20");
    EXPECT_STREQ(slot_code_table[31], "");
    EXPECT_STREQ(slot_code_table[5], "N");
    EXPECT_STREQ(slot_code_table[14], "T3N");
    EXPECT_STREQ(main_model_table[12], "RK7304");
    EXPECT_STREQ(main_model_table[83], "PW7309A ");
    EXPECT_STREQ(main_model_table[25], "None");
    EXPECT_STREQ(main_model_table[171], "RK8809TP");
    EXPECT_STREQ(main_model_table[172], "");
    EXPECT_STREQ(sub_model_table[0], "NULL");
    EXPECT_STREQ(sub_model_table[14], "NULL");
    EXPECT_STREQ(sub_model_table[30], "RK4709P16");
    EXPECT_STREQ(sub_model_table[50], "UNK");
    EXPECT_STREQ(sub_model_table[82], "RK4705");
    EXPECT_STREQ(sub_model_table[83], "");
}

// Data byte 0 is the module type, bytes 1-8 the slot codes and bytes 9-11 the version; mon_payload
// adds the frame type and length byte.
bytes info(size_t data_len, const std::string& name = "")
{
    // RK7304, slots I1 I20(0x21), Q1 V5, I2 V10, Q2 T2, I3 K, Q3 W, I4 31 (empty), Q4 T3N; version 2.1.0.
    bytes d{12, 0x21, 2, 3, 8, 12, 13, 31, 14, '2', '1', '0'};
    // Byte by byte: a range insert of a possibly empty string here makes
    // GCC 12 warn (-Warray-bounds) of a copy that cannot happen.
    for (char c : name)
        d.push_back(static_cast<uint8_t>(c));
    // resize pads with zeros or cuts, so data_len alone picks the line form under test; 8 keeps
    // the type but only seven slot codes.
    d.resize(data_len, 0);
    return sim::mon_payload(139, d);
}

TEST(MonitorInfo, LineFormsByDataLength)
{
    const struct {
        const char* what;
        bytes frame;
        std::string line; // "" : ignored
    } cases[] = {
        {"9 bytes: the plain form", info(9), "RK7304/I1-I20/I2-V10/I3-K/I4-/Q1-V5/Q2-T2/Q3-W/Q4-T3N"},
        {"11 bytes: still plain", info(11), "RK7304/I1-I20/I2-V10/I3-K/I4-/Q1-V5/Q2-T2/Q3-W/Q4-T3N"},
        {"12 bytes: the version form", info(12), "RK7304-V2.1.0/I1-I20/I2-V10/I3-K/I4-/Q1-V5/Q2-T2/Q3-W/Q4-T3N"},
        {"13+ bytes: the name form, the name up to the frame's end", info(14, "AB"),
         "RK7304-V2.1.0AB/I1-I20/I2-V10/I3-K/I4-/Q1-V5/Q2-T2/Q3-W/Q4-T3N"},
        {"a long name: the line cut at 63 characters", info(12 + 40, std::string(40, 'x')),
         "RK7304-V2.1.0" + std::string(40, 'x') + "/I1-I20/I2"},
        {"8 bytes carry no slot codes: ignored", info(8), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const monitor_decode_result r = decode(c.frame, state(0));
        if (c.line.empty()) {
            EXPECT_EQ(r.result, -1);
            EXPECT_TRUE(r.writes.empty());
            EXPECT_FALSE(r.module_type);
            continue;
        }
        ASSERT_EQ(r.writes.size(), 1u);
        // 3020 is the id the info line is written to, and the only write this frame makes.
        EXPECT_EQ(r.writes[0].id, 3020);
        EXPECT_EQ(r.writes[0].text, c.line);
        EXPECT_LE(r.writes[0].text.size(), 63u);
        EXPECT_EQ(r.module_type, 12);
        // The slot codes come back as raw bytes: 0x21 is not masked here.
        EXPECT_EQ(r.slot_codes, (std::array<uint8_t, 8>{0x21, 2, 3, 8, 12, 13, 31, 14}));
    }
}

TEST(MonitorInfo, SubModuleLine)
{
    // d[0] is the module index counted from zero (1 means M2), d[1] must be 1, d[2] is the type,
    // bytes 3-10 the slot codes and bytes 11-13 the version.
    bytes d{1, 1, 25, 12, 0, 12, 0, 0, 0, 0, 0, '1', '0', '3'};
    // M2 selected: version form with 14 bytes, plain with 11, nothing with 10 or a second byte not 1.
    EXPECT_EQ(writes(decode(sim::mon_payload(163, d), state(0, 2))),
              (std::vector<std::pair<int, std::string>>{{3020, "RK4709K-V1.0.3/I1-K/I2-K/I3-N/I4-N/Q1-N/Q2-N/Q3-N/Q4-N"}}));
    EXPECT_EQ(decode(sim::mon_payload(163, bytes(d.begin(), d.begin() + 11)), state(0, 2)).writes[0].text,
              "RK4709K/I1-K/I2-K/I3-N/I4-N/Q1-N/Q2-N/Q3-N/Q4-N");
    EXPECT_EQ(decode(sim::mon_payload(163, bytes(d.begin(), d.begin() + 10)), state(0, 2)).result, -1);
    bytes bad = d;
    bad[1] = 2;
    EXPECT_EQ(decode(sim::mon_payload(163, bad), state(0, 2)).result, -1);
    // Another module's reply changes nothing.
    EXPECT_EQ(decode(sim::mon_payload(163, d), state(0, 1)).result, -1);
    // The module type the result reports is d[2].
    EXPECT_EQ(decode(sim::mon_payload(163, d), state(0, 2)).module_type, 25);
}

// Each case lists every write it expects and the exact log text. When a type is listed, the log
// joins the written texts and ends with "\r\n", even when there are no values. When a type is not
// listed, nothing is written or logged. Values past CH32 or past the frame's end are dropped.
TEST(MonitorValues, AnalogAndTemperatureRows)
{
    using w = std::vector<std::pair<int, std::string>>;
    const struct {
        const char* what;
        bytes frame;
        monitor_decode_state s;
        w shown;
        std::string log;
    } cases[] = {
        {"type 12: counted milli from first+1", sim::mon_values16(143, 0, {1000, -2500}), state(12),
         {{value_id(1), "1.000,"}, {value_id(2), "-2.500,"}}, "1.000,-2.500,\r\n"},
        {"type 12: first 30 count 5 stops after CH32", sim::mon_values16(143, 30, {1, 2, 3, 4, 5}), state(12),
         {{value_id(31), "0.001,"}, {value_id(32), "0.002,"}}, "0.001,0.002,\r\n"},
        {"type 86: from CH03", sim::mon_values16(143, 0, {7000}), state(86), {{value_id(3), "7.000,"}}, "7.000,\r\n"},
        {"MOD_RSP_WEIGHTS as MOD_PUSH_AI", sim::mon_values16(174, 1, {500}), state(12), {{value_id(2), "0.500,"}},
         "0.500,\r\n"},
        {"type 85: two raw counts", sim::mon_values32(143, 0, {-1, 70000}), state(85),
         {{value_id(1), "-1,"}, {value_id(2), "70000,"}}, "-1,70000,\r\n"},
        {"count 0 on a listed type logs only the line end", sim::mon_values16(143, 0, {}), state(12), {}, "\r\n"},
        {"a count larger than the frame shows what it carries",
         sim::mon_payload(143, {0, 5, 0x03, 0xE8, 0x07, 0xD0}), state(12),
         {{value_id(1), "1.000,"}, {value_id(2), "2.000,"}}, "1.000,2.000,\r\n"},
        {"type 0 (no info yet) ignores values", sim::mon_values16(143, 0, {1000}), state(0), {}, ""},
        {"temperatures 28: counted fiftieth from CH01", sim::mon_values16(144, 9, {50, 100}), state(28),
         {{value_id(1), "1.0,"}, {value_id(2), "2.0,"}}, "1.0,2.0,\r\n"},
        {"temperatures 89: one into CH17", sim::mon_values16(144, 0, {250}), state(89), {{value_id(17), "5.0,"}},
         "5.0,\r\n"},
        {"temperatures 142: CH17-26 logged, CH29-30 extra, not logged",
         sim::mon_values16(144, 0, {10, 20, 30, 40, 50, 60, 70, 80, 50, 100, 1000, 2000}), state(142),
         {{value_id(17), "1.0,"},
          {value_id(18), "2.0,"},
          {value_id(19), "3.0,"},
          {value_id(20), "4.0,"},
          {value_id(21), "5.0,"},
          {value_id(22), "6.0,"},
          {value_id(23), "7.0,"},
          {value_id(24), "8.0,"},
          {value_id(25), "1.0,"},
          {value_id(26), "2.0,"},
          {value_id(29), "1.000000"},
          {value_id(30), "2.000000"}},
         "1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,1.0,2.0,\r\n"},
        {"temperatures 142 cut short: only carried values", sim::mon_values16(144, 0, {10, 20}), state(142),
         {{value_id(17), "1.0,"}, {value_id(18), "2.0,"}}, "1.0,2.0,\r\n"},
        {"main frames while M2 is selected change nothing", sim::mon_values16(143, 0, {1000}), state(12, 2), {}, ""},
        {"sub AI for M2 while M2 is selected", sim::mon_sub_values16(157, 2, 1, {3000}), state(5, 2),
         {{value_id(2), "3.000,"}}, "3.000,\r\n"},
        {"sub AI for M2 while M1 is selected", sim::mon_sub_values16(157, 2, 0, {3000}), state(5, 1), {}, ""},
        {"sub AI type 10 shows and logs nothing", sim::mon_sub_values16(157, 1, 0, {3000}), state(10, 1), {}, ""},
        {"sub temperatures 8: CH09-CH16", sim::mon_sub_values16(158, 3, 0, {50, 100, 150, 200, 250, 300, 350, 400}),
         state(8, 3),
         {{value_id(9), "1.0,"},
          {value_id(10), "2.0,"},
          {value_id(11), "3.0,"},
          {value_id(12), "4.0,"},
          {value_id(13), "5.0,"},
          {value_id(14), "6.0,"},
          {value_id(15), "7.0,"},
          {value_id(16), "8.0,"}},
         "1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The decoder keeps no state between calls, so the cases can share one loop without any
        // reset.
        const monitor_decode_result r = decode(c.frame, c.s);
        EXPECT_EQ(writes(r), c.shown);
        EXPECT_EQ(r.log, c.log);
    }
}

TEST(MonitorValues, SamplesGoToTheChosenColumn)
{
    std::vector<int32_t> v(32);
    for (int i = 0; i < 32; ++i)
        v[static_cast<size_t>(i)] = (i + 1) * 100000;
    // Sample values are scaled by 100000, so (i + 1) x 100000 shows as "1.0000", "2.0000", and so
    // on.
    const bytes frame = sim::mon_values32(173, 0, v);
    // Type 132: samples 0-7, the zero text in CH09-CH16, samples 16-17 into CH17-CH18; max column.
    monitor_decode_result r = decode(frame, state(132, 0, 1));
    // Type 132 writes 18 texts: eight samples, eight zero texts and two samples. Samples go to the
    // column the state picks and are never logged.
    ASSERT_EQ(r.writes.size(), 18u);
    EXPECT_EQ(r.writes[0].id, aiq_max_ids[0]);
    EXPECT_EQ(r.writes[0].text, "1.0000");
    EXPECT_EQ(r.writes[8].id, aiq_max_ids[8]);
    EXPECT_EQ(r.writes[8].text, "0.0000");
    EXPECT_EQ(r.writes[16].id, aiq_max_ids[16]);
    EXPECT_EQ(r.writes[16].text, "17.0000");
    EXPECT_TRUE(r.log.empty());
    // Min column; any selection.
    r = decode(frame, state(39, 3, 0));
    EXPECT_EQ(writes(r), (std::vector<std::pair<int, std::string>>{{aiq_min_ids[0], "1.0000"}, {aiq_min_ids[1], "2.0000"}}));
    // Type 89: sample 16 into CH17 only.
    EXPECT_EQ(writes(decode(frame, state(89))), (std::vector<std::pair<int, std::string>>{{aiq_min_ids[16], "17.0000"}}));
    // A reference request pending: nothing.
    EXPECT_EQ(decode(frame, state(39, 0, 0, 1)).result, -1);
    // A short answer fills only what it carries.
    EXPECT_EQ(decode(sim::mon_values32(173, 0, {100000}), state(134)).writes.size(), 1u);
    // Sub samples of type 27 for M4: 32 values.
    EXPECT_EQ(decode(sim::mon_sub_values32(178, 4, 0, v), state(27, 4)).writes.size(), 32u);
    // A sub frame addressed to M4 is ignored while M3 is selected.
    EXPECT_EQ(decode(sim::mon_sub_values32(178, 4, 0, v), state(27, 3)).result, -1);
}

TEST(MonitorValues, DigitalPageBounds)
{
    // DI first 60 count 10: only DI61-DI64.
    monitor_decode_result r = decode(sim::mon_payload(142, {60, 10, 0b0101, 0x03}), state(0));
    // Bits are read lowest first from the bitmap, so 0b0101 sets DI61 and DI63. The page ends at
    // DI64, so a count of 10 from DI61 yields only four writes.
    EXPECT_EQ(writes(r), (std::vector<std::pair<int, std::string>>{
                             {diq_di_ids[60], "1"}, {diq_di_ids[61], "0"}, {diq_di_ids[62], "1"}, {diq_di_ids[63], "0"}}));
    // A count past the bitmap's bytes stops at the frame's end.
    EXPECT_EQ(decode(sim::mon_payload(142, {0, 64, 0xFF}), state(0)).writes.size(), 8u);
    // Sub DI: byte 1 must be 1.
    EXPECT_EQ(decode(sim::mon_payload(156, {1, 1, 0, 2, 0x02}), state(0, 2)).writes.size(), 2u);
    // Byte 1 of a sub DI frame must be 1; here it is 0.
    EXPECT_EQ(decode(sim::mon_payload(156, {1, 0, 0, 2, 0x02}), state(0, 2)).result, -1);
    // PI states stop at PI8.
    EXPECT_EQ(decode(sim::mon_payload(167, {6, 8, 0xFF}), state(0)).writes.size(), 2u);
    // Counters: all 32 bits set is -1.
    EXPECT_EQ(writes(decode(sim::mon_payload(168, {7, 2, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}), state(0))),
              (std::vector<std::pair<int, std::string>>{{diq_counter_ids[7], "-1"}}));
}

TEST(MonitorValues, ThermocoupleReply)
{
    // Data is the module index, 1 and the type index; the state selects M1, which matches index 0,
    // and the index comes back in tc_index.
    EXPECT_EQ(decode(sim::mon_payload(186, {0, 1, 4}), state(12, 1)).tc_index, 4);
    EXPECT_EQ(decode(sim::mon_payload(186, {0, 1, 9}), state(12, 1)).result, -1);    // outside K..C
    EXPECT_EQ(decode(sim::mon_payload(186, {0, 1, 0xFF}), state(12, 1)).result, -1); // read unsigned
    EXPECT_EQ(decode(sim::mon_payload(186, {1, 1, 2}), state(12, 1)).result, -1);    // another module
}

// A frame must carry a length byte equal to its size minus two and one of the known types, and
// must match the selected module. A result of 1 means the frame was handled.
TEST(MonitorDispatch, LengthAndGates)
{
    const struct {
        const char* what;
        bytes frame;
        monitor_decode_state s;
        int result;
    } cases[] = {
        {"empty frame", {}, state(12), -1},
        {"one byte", {139}, state(12), -1},
        {"length byte one too many", {143, 5, 0, 1, 0x03, 0xE8}, state(12), -1},
        {"length byte one too few", {143, 3, 0, 1, 0x03, 0xE8}, state(12), -1},
        {"a frame of another type", sim::mon_payload(99, {1, 2}), state(12), -1},
        {"DI while M2 is selected", sim::mon_payload(142, {0, 1, 1}), state(0, 2), -1},
        {"DI while Main is selected", sim::mon_payload(142, {0, 1, 1}), state(0, 0), 1},
        {"sub DI of M2 while M2 is selected", sim::mon_payload(156, {1, 1, 0, 1, 1}), state(0, 2), 1},
        {"sub DI of M2 while M1 is selected", sim::mon_payload(156, {1, 1, 0, 1, 1}), state(0, 1), -1},
        {"sub DI of module 256 (d[0] 255, read unsigned)", sim::mon_payload(156, {255, 1, 0, 1, 1}), state(0, 0), -1},
        {"sub frame without data", sim::mon_payload(156, {}), state(0, 1), -1},
        {"main info while M1 is selected", info(12), state(0, 1), -1},
        {"counters while M1 is selected", sim::mon_payload(168, {0, 0}), state(0, 1), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.frame, c.s).result, c.result);
    }
}

} // namespace
