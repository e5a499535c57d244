// The RTU channel records with their gaps and look-ahead, the status and
// disable records, and the two RTU routines of the GSDML export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/model/esi_model.h"
#include "tests/export/model_fixtures.h"

using namespace modeltest;

namespace {

struct entry_view {
    std::string name;
    int bits;
    bool gap;
    bool operator==(const entry_view&) const = default;
};
std::ostream& operator<<(std::ostream& os, const entry_view& e)
{
    return os << "{" << e.name << ", " << e.bits << (e.gap ? ", gap}" : "}");
}

std::vector<entry_view> entries_of(const esi_pdo_record& r)
{
    std::vector<entry_view> v;
    for (size_t i = 0; i < r.entries.size(); ++i)
        v.push_back({r.entry_infos.at(i).name, r.entries.at(i).bit_length, r.entry_infos.at(i).kind == ESI_ENTRY_GAP});
    return v;
}

// Device type 0: the base record leaves 2 input bytes and no output bytes.
config_workspace two_channels(channel_spec first, channel_spec second)
{
    config_workspace ws = defaults();
    set_channel(ws, 0, first);
    set_channel(ws, 1, second);
    return ws;
}

} // namespace

TEST(EsiModelRtu, BitChannelTakesAnEvenByteGapOnlyBeforeAWordChannel)
{
    // 5 coils at address 100, then a register read: 1 byte on the even
    // count 2 would leave the words odd, so the 8-bit gap follows.
    config_workspace ws = two_channels({.function = 0, .quantity = 5, .address = 100, .name = "a"},
                                       {.function = 2, .quantity = 1, .name = "b"});
    esi_model m = esi_build_process_data(ws.config);
    const esi_pdo_record& r = m.esi_rtu_in[0];
    EXPECT_EQ(r.name, "CH1-a");
    EXPECT_EQ(entries_of(r), (std::vector<entry_view>{{"RTU-a-I-R100", 1, false},
                                                      {"RTU-a-I-R101", 1, false},
                                                      {"RTU-a-I-R102", 1, false},
                                                      {"RTU-a-I-R103", 1, false},
                                                      {"RTU-a-I-R104", 1, false},
                                                      {"RTU-a-I-Padd3", 3, true},
                                                      {"RTU-a-I-HPadd8", 8, true}}));
    EXPECT_EQ(r.byte_size(), 2u);
    for (const esi_pdo_entry& e : r.entries)
        EXPECT_EQ(e.index, 0x6020);
    EXPECT_EQ(m.esi_rtu_in[1].name, "CH2-b");
    EXPECT_EQ(entries_of(m.esi_rtu_in[1]), (std::vector<entry_view>{{"RTU-b-IW-R0", 16, false}}));
    EXPECT_EQ(m.esi_rtu_in[1].entries.at(0).index, 0x6021);
    EXPECT_FALSE(m.esi_rtu_out[0].present() || m.esi_rtu_out[1].present());

    // Followed by a coil read instead, the record stays at 1 byte.
    ws = two_channels({.function = 0, .quantity = 5, .name = "a"}, {.function = 1, .quantity = 3, .name = "b"});
    m = esi_build_process_data(ws.config);
    EXPECT_EQ(m.esi_rtu_in[0].byte_size(), 1u);
    EXPECT_EQ(m.esi_rtu_in[0].entry_count(), 6);

    // 10 coils: 10 bits and a 6-bit gap make 2 bytes, already even.
    ws = two_channels({.function = 0, .quantity = 10, .name = "a"}, {.function = 3, .quantity = 1, .name = "b"});
    m = esi_build_process_data(ws.config);
    EXPECT_EQ(m.esi_rtu_in[0].byte_size(), 2u);
    EXPECT_EQ(m.esi_rtu_in[0].entry_infos.back().name, "RTU-a-I-Padd6");
}

TEST(EsiModelRtu, SlavePortTurnsTheDirectionAndTheNames)
{
    config_workspace ws = two_channels({.function = 0, .quantity = 5, .name = "a"},
                                       {.function = 2, .quantity = 1, .name = "b"});
    set_com1_mode(ws, 1);
    const esi_model m = esi_build_process_data(ws.config);
    EXPECT_FALSE(m.esi_rtu_in[0].present());
    EXPECT_EQ(entries_of(m.esi_rtu_out[0]), (std::vector<entry_view>{{"RTU-a-Q-R0", 1, false},
                                                                    {"RTU-a-Q-R1", 1, false},
                                                                    {"RTU-a-Q-R2", 1, false},
                                                                    {"RTU-a-Q-R3", 1, false},
                                                                    {"RTU-a-Q-R4", 1, false},
                                                                    {"RTU-a-Q-Padd3", 3, true},
                                                                    {"RTU-a-Q-HPadd8", 8, true}}));
    EXPECT_EQ(m.esi_rtu_out[0].entries.at(0).index, 0x7020);
    EXPECT_EQ(m.esi_rtu_out[0].entry_infos.at(0).kind, ESI_ENTRY_DQ);
    EXPECT_EQ(entries_of(m.esi_rtu_out[1]), (std::vector<entry_view>{{"RTU-b-QW-R0", 16, false}}));
    EXPECT_EQ(m.esi_rtu_out[1].entry_infos.at(0).kind, ESI_ENTRY_AQ);
}

TEST(EsiModelRtu, LookAheadCountsOnlyMasterAndSlavePortsOfTheSameDirection)
{
    config_workspace ws = defaults();
    set_com2_mode(ws, 2); // MODBUS/TCP: its channels never count
    set_channel(ws, 0, {.function = 0, .quantity = 5, .name = "a"});
    set_channel(ws, 1, {.function = 1, .quantity = 8, .port = 1, .name = "tcpbits"});
    set_channel(ws, 2, {.function = 5, .quantity = 1, .name = "wr"}); // output: other direction
    set_channel(ws, 3, {.function = 3, .quantity = 2, .name = "words"});
    EXPECT_EQ(rtu_next_is_word_channel(ws.config, 0, 4, esi_direction::input), 1);
    EXPECT_EQ(rtu_next_is_word_channel(ws.config, 0, 4, esi_direction::output), 1);
    EXPECT_EQ(rtu_next_is_word_channel(ws.config, 3, 4, esi_direction::input), 1); // none follows
    esi_model m = esi_build_process_data(ws.config);
    EXPECT_EQ(m.esi_rtu_in[0].byte_size(), 2u);
    // The MODBUS/TCP channel still gets its record by the direction rule, and
    // its own look-ahead finds the word channel too: 1 byte on 4 takes a gap.
    EXPECT_EQ(m.esi_rtu_in[1].byte_size(), 2u);
    EXPECT_EQ(m.esi_rtu_in[1].entry_infos.back().name, "RTU-tcpbits-I-HPadd8");

    // A bit channel of the same direction next decides -1: no gap.
    set_channel(ws, 3, {.function = 1, .quantity = 2, .name = "bits"});
    EXPECT_EQ(rtu_next_is_word_channel(ws.config, 0, 4, esi_direction::input), -1);
    m = esi_build_process_data(ws.config);
    EXPECT_EQ(m.esi_rtu_in[0].byte_size(), 1u);

    // Channels past the given count are not looked at.
    EXPECT_EQ(rtu_next_is_word_channel(ws.config, 0, 3, esi_direction::input), 1);
}

TEST(EsiModelRtu, RecordShapesByFunction)
{
    struct shape_case {
        uint8_t function;
        uint16_t quantity;
        bool input;
        size_t entries;
        uint32_t bytes; // before any even-byte gap
        const char* last_name;
    };
    const shape_case cases[] = {
        {0, 8, true, 8, 1, "RTU-x-I-R7"},
        {1, 119, true, 120, 15, "RTU-x-I-Padd1"},
        {6, 120, false, 120, 15, "RTU-x-Q-R119"},
        {6, 121, false, 120, 15, "RTU-x-Q-R119"}, // registers clamp to 120
        {4, 9, false, 2, 1, "RTU-x-Q-Padd7"},    // one coil whatever the count
        {5, 7, false, 1, 2, "RTU-x-QW-R0"},      // one register whatever the count
        {3, 200, true, 120, 240, "RTU-x-IW-R119"},
        {7, 2, false, 2, 4, "RTU-x-QW-R1"},
        {2, 0, true, 0, 0, ""},
        {8, 5, true, 0, 0, ""}, // no such function: no record
    };
    for (const shape_case& c : cases) {
        SCOPED_TRACE("function " + std::to_string(c.function) + " count " + std::to_string(c.quantity));
        config_workspace ws = defaults();
        set_channel(ws, 0, {.function = c.function, .quantity = c.quantity, .name = "x"});
        esi_model m;
        // Even counts on both sides and no channel after: no even-byte gap
        // unless the record's own bytes are odd.
        const esi_byte_counts after = esi_build_rtu_pdos(ws.config, m, {0, 0});
        const esi_pdo_record& r = c.input ? m.esi_rtu_in[0] : m.esi_rtu_out[0];
        const esi_pdo_record& other = c.input ? m.esi_rtu_out[0] : m.esi_rtu_in[0];
        EXPECT_FALSE(other.present());
        const bool bit_function = c.function == 0 || c.function == 1 || c.function == 4 || c.function == 6;
        const bool even_gap = bit_function && c.bytes % 2 == 1;
        ASSERT_EQ(r.entries.size(), c.entries + (even_gap ? 1 : 0));
        EXPECT_EQ(r.byte_size(), c.bytes + (even_gap ? 1 : 0));
        EXPECT_EQ(c.input ? after.in : after.out, r.byte_size());
        EXPECT_EQ(c.input ? after.out : after.in, 0u);
        if (c.entries) {
            EXPECT_EQ(r.entry_infos.at(c.entries - 1).name, c.last_name);
        }
        EXPECT_EQ(r.name, c.function <= 7 ? "CH1-x" : "");
    }
}

TEST(EsiModelRtu, EmptyBitChannelIsOnlyItsEvenByteGap)
{
    config_workspace ws = defaults();
    set_channel(ws, 0, {.function = 0, .quantity = 0, .name = "z"});
    esi_model m;
    esi_build_rtu_pdos(ws.config, m, {0, 2});
    EXPECT_FALSE(m.esi_rtu_in[0].present());
    EXPECT_EQ(m.esi_rtu_in[0].name, "CH1-z");
    const esi_byte_counts after = esi_build_rtu_pdos(ws.config, m, {0, 3});
    EXPECT_EQ(entries_of(m.esi_rtu_in[0]), (std::vector<entry_view>{{"RTU-z-I-HPadd8", 8, true}}));
    EXPECT_EQ(after.in, 4u);
}

TEST(EsiModelRtu, StatusAndDisableRecordsForAFullTable)
{
    config_workspace ws = defaults();
    for (size_t k = 0; k < 130; ++k)
        set_channel(ws, k, {.function = 3, .quantity = 1, .name = std::string("c").append(std::to_string(k))});
    const esi_model m = esi_build_process_data(ws.config);
    // Inputs before the status record: 2 + 130 * 2 = 262. 130 bits and a
    // 6-bit gap are 17 bytes, odd on an even count: one more 8-bit gap.
    const esi_pdo_record& st = m.esi_rtu_status;
    EXPECT_EQ(st.name, "RTU-status");
    ASSERT_EQ(st.entry_count(), 132);
    EXPECT_EQ(st.entry_infos.at(0).name, "RTU-status-c0");
    EXPECT_EQ(st.entry_infos.at(129).name, "RTU-status-c129");
    EXPECT_EQ(entries_of(st)[130], (entry_view{"RTU-status-Padd6", 6, true}));
    EXPECT_EQ(entries_of(st)[131], (entry_view{"RTU-status-HPadd8", 8, true}));
    EXPECT_EQ(st.entries.at(131).index, 0x60B1);
    EXPECT_EQ(st.entries.at(131).subindex, 132);
    EXPECT_EQ(st.byte_size(), 18u);

    const esi_pdo_record& dis = m.esi_rtu_disable;
    EXPECT_EQ(dis.name, "RTU-Disable");
    ASSERT_EQ(dis.entry_count(), 132);
    EXPECT_EQ(dis.entry_infos.at(5).name, "RTU-Disable-c5");
    EXPECT_EQ(dis.entry_infos.at(5).kind, ESI_ENTRY_DQ);
    EXPECT_EQ(entries_of(dis)[130], (entry_view{"RTU-Disable-Padd6", 6, true}));
    EXPECT_EQ(entries_of(dis)[131], (entry_view{"RTU-Disable-Padd8", 8, true}));
    for (const esi_pdo_entry& e : dis.entries)
        EXPECT_EQ(e.index, 0x70B0);

    EXPECT_FALSE(m.esi_mext_status.present());
    EXPECT_EQ(m.counts, (esi_byte_counts{18, 262 + 18}));

    // A count above 130 builds the same model.
    pio(ws).set_u16(PIO_RTU_COUNT, 4000);
    const esi_model clamped = esi_build_process_data(ws.config);
    EXPECT_EQ(clamped.counts, m.counts);
    EXPECT_EQ(clamped.esi_rtu_status, m.esi_rtu_status);
}

TEST(EsiModelRtu, EightChannelsNeedNoBitGap)
{
    config_workspace ws = defaults();
    for (size_t k = 0; k < 8; ++k)
        set_channel(ws, k, {.function = 3, .quantity = 1, .name = "c"});
    const esi_model m = esi_build_process_data(ws.config);
    // 2 + 16 inputs, then one status byte (odd: its 8-bit gap follows).
    EXPECT_EQ(m.esi_rtu_status.entry_count(), 9);
    EXPECT_EQ(m.esi_rtu_status.entry_infos.at(8).name, "RTU-status-HPadd8");
    // Outputs: one disable byte on 0 is odd: an 8-bit gap.
    EXPECT_EQ(m.esi_rtu_disable.entry_count(), 9);
    EXPECT_EQ(m.counts, (esi_byte_counts{2, 20}));
}

TEST(EsiModelRtu, ExpansionStatusListsAllSixSlotsAndTakesTheClosingGap)
{
    config_workspace ws = defaults();
    pio(ws).set_u8(PIO_MEXT_TYPES + 3, 17); // slot 4 only: 2 + 2 input bytes
    const esi_model m = esi_build_process_data(ws.config);
    const esi_pdo_record& ms = m.esi_mext_status;
    EXPECT_EQ(ms.name, "MEXT-status");
    EXPECT_EQ(entries_of(ms), (std::vector<entry_view>{{"M1-status", 1, false},
                                                      {"M2-status", 1, false},
                                                      {"M3-status", 1, false},
                                                      {"M4-status", 1, false},
                                                      {"M5-status", 1, false},
                                                      {"M6-status", 1, false},
                                                      {"M7-status-Padd2", 2, true},
                                                      {"M7-status-HPadd8", 8, true}}));
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(ms.entries.at(i).index, 0x60B0) << i;
    // The closing gap carries the RTU status object's index.
    EXPECT_EQ(ms.entries.at(7).index, 0x60B1);
    EXPECT_EQ(ms.entries.at(7).subindex, 8);
    EXPECT_EQ(m.counts.in, 6u);
    EXPECT_FALSE(m.esi_rtu_status.present());
    EXPECT_FALSE(m.esi_rtu_disable.present());

    // An unknown non-zero expansion code still makes the status record.
    config_workspace ws2 = defaults();
    pio(ws2).set_u8(PIO_MEXT_TYPES, 99);
    EXPECT_TRUE(esi_build_process_data(ws2.config).esi_mext_status.present());
}

TEST(EsiModelRtu, ChannelOnCom3TakesCom1ModeInTheModelButItsOwnInTheTotals)
{
    config_workspace ws = defaults();
    ws.serial_channels.entry(2).set_u8(SPS_MODE, 1);
    set_channel(ws, 0, {.function = 3, .quantity = 4, .port = 2, .name = "c3"});
    const esi_model m = esi_build_process_data(ws.config);
    EXPECT_TRUE(m.esi_rtu_in[0].present()); // COM1 is a master port
    EXPECT_EQ(sum_rtu_io_bytes(ws), (rtu_io_totals{0, 8})); // COM3 is a slave port
}

TEST(EsiModelTotals, ByPortModeAndFunction)
{
    struct totals_case {
        uint8_t port;
        int mode; // for the port: COM1, COM2 or the table entry; -1 leaves it
        uint8_t function;
        uint16_t quantity;
        rtu_io_totals expected;
    };
    const totals_case cases[] = {
        {0, 0, 3, 10, {20, 0}},
        {0, 0, 5, 10, {0, 20}}, // single writes use the count here
        {0, 0, 0, 9, {2, 0}},
        {0, 0, 3, 200, {400, 0}}, // not limited to 120
        {1, 1, 4, 3, {1, 0}},
        {1, 1, 2, 3, {0, 6}},
        {2, 4, 1, 16, {2, 0}},
        {10, 4, 7, 1, {0, 2}},
        {5, 3, 3, 1, {0, 2}}, // other modes: everything is output
        {11, -1, 3, 1, {0, 2}}, // no such port
        {0, 0, 9, 50, {0, 0}},
    };
    for (const totals_case& c : cases) {
        SCOPED_TRACE("port " + std::to_string(c.port) + " mode " + std::to_string(c.mode) + " function " +
                     std::to_string(c.function));
        config_workspace ws = defaults();
        if (c.port == 0 && c.mode >= 0)
            set_com1_mode(ws, static_cast<uint8_t>(c.mode));
        else if (c.port == 1)
            set_com2_mode(ws, static_cast<uint8_t>(c.mode));
        else if (c.mode >= 0)
            ws.serial_channels.entry(c.port).set_u8(SPS_MODE, static_cast<uint8_t>(c.mode));
        set_channel(ws, 0, {.function = c.function, .quantity = c.quantity, .port = c.port});
        EXPECT_EQ(sum_rtu_io_bytes(ws), c.expected);
    }
}

TEST(EsiModelTotals, SumsIn32Bits)
{
    config_workspace ws = defaults();
    for (size_t k = 0; k < 130; ++k)
        set_channel(ws, k, {.function = 3, .quantity = 65535});
    EXPECT_EQ(sum_rtu_io_bytes(ws), (rtu_io_totals{130u * 131070u, 0}));
    pio(ws).set_u16(PIO_RTU_COUNT, 0);
    EXPECT_EQ(sum_rtu_io_bytes(ws), (rtu_io_totals{0, 0}));
}

TEST(EsiModelTotals, PollPortTest)
{
    config_workspace ws = defaults();
    EXPECT_EQ(has_pn_polling_port(ws), -1);
    // Table entries 0 and 1 stand for COM1 and COM2, which come from the image.
    ws.serial_channels.entry(0).set_u8(SPS_MODE, 4);
    ws.serial_channels.entry(1).set_u8(SPS_MODE, 4);
    EXPECT_EQ(has_pn_polling_port(ws), -1);
    for (int port = 1; port <= 11; ++port) {
        config_workspace w = defaults();
        if (port == 1)
            set_com1_mode(w, 4);
        else if (port == 2)
            set_com2_mode(w, 4);
        else
            w.serial_channels.entry(static_cast<size_t>(port - 1)).set_u8(SPS_MODE, 4);
        EXPECT_EQ(has_pn_polling_port(w), 1) << "COM" << port;
    }
    set_com1_mode(ws, 3);
    EXPECT_EQ(has_pn_polling_port(ws), -1);
}

TEST(EsiModelRtu, RebuildingAModelLeavesNoRecordOfAnOldChannel)
{
    config_workspace ws = defaults();
    for (size_t k = 0; k < 5; ++k)
        set_channel(ws, k, {.function = 3, .quantity = 1, .name = "c"});
    esi_model m;
    esi_build_rtu_pdos(ws.config, m, {0, 0});
    EXPECT_TRUE(m.esi_rtu_in[4].present());
    pio(ws).set_u16(PIO_RTU_COUNT, 2);
    const esi_byte_counts after = esi_build_rtu_pdos(ws.config, m, {0, 0});
    EXPECT_EQ(after.in, 4u);
    for (int k = 2; k < 5; ++k)
        EXPECT_FALSE(m.esi_rtu_in[k].present() || !m.esi_rtu_in[k].name.empty()) << k;
}
