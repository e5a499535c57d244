// The process-data model's fixed records: the device's own records for every
// base code, the expansion records for every expansion code, and the
// configuration code, model name and product code.
#include <gtest/gtest.h>

#include <string>

#include "export/model/esi_model.h"
#include "tests/export/model_fixtures.h"
#include "platform/text/text.h"

using namespace modeltest;

namespace {

// Checks every entry of a record: its object index, its subindex (position
// plus 1) and that byte_size() agrees with the bit lengths.
void expect_consistent(const esi_pdo_record& r, uint16_t index, const std::string& what)
{
    // entries and entry_infos are parallel vectors. This ASSERT returns only from the helper, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(r.entries.size(), r.entry_infos.size()) << what;
    uint32_t bits = 0;
    for (size_t i = 0; i < r.entries.size(); ++i) {
        EXPECT_EQ(r.entries.at(i).index, index) << what << " entry " << i;
        // Subindexes are 1-based and follow the entry order without holes.
        EXPECT_EQ(r.entries.at(i).subindex, i + 1) << what << " entry " << i;
        bits += r.entries.at(i).bit_length;
    }
    // The bit lengths must add up to whole bytes; e.g. the four state entries give 1+1+6+8 = 16
    // bits, which are 2 bytes.
    EXPECT_EQ(bits % 8, 0u) << what;
    EXPECT_EQ(r.byte_size(), bits / 8) << what;
}

struct base_case {
    int code;
    const char* in_name;
    // The in_bytes figure adds the state entries' 2 bytes to the data; e.g. code 35 has 16 TI
    // entries of 16 bits, which gives 32 + 2 = 34 bytes.
    int in_data_entries; // before the four state entries
    uint32_t in_bytes;   // the state entries included
    const char* out_name;
    int out_entries;
    uint32_t out_bytes;
    int probe_in; // an input entry and its expected name (-1: none)
    const char* probe_in_name;
    // The upper 16 bits of the product code. Codes can share one, e.g. 35 and 62 both give 0x0912,
    // so it does not single out a device type.
    uint16_t model_code;
    // The model name is this prefix followed by the configuration code in four hex digits.
    const char* name_prefix;
};

// Code 40 traced: 8 DI bits, the I-Padd8 gap and 8 AI words give 17 entries and 1+1+16 = 18 data
// bytes, plus 2 state bytes = 20. Its outputs are 8 DQ bits, a gap and 4 QW words, which give 13
// entries and 10 bytes.
const base_case base_cases[] = {
    {35, "TZ8609K16-TI", 16, 34, "", 0, 0, 15, "TI-1.7", 0x0912, "TZ8609K16-"},
    {36, "TZ8609P16-TI", 16, 34, "", 0, 0, 8, "TI-1.0", 0x0913, "TZ8609P16-"},
    {37, "TZ8603-DI", 16, 4, "TZ8603-DQ", 16, 2, 9, "I-1.1", 0x0301, "TZ8603-"},
    {38, "TZ8606-NI", 0, 2, "TZ8606-DQ", 32, 4, -1, "", 0x0601, "TZ8606-"},
    {39, "TZ8607-DI", 32, 6, "", 0, 0, 31, "I-3.7", 0x0701, "TZ8607-"},
    {40, "TZ8608-DI-AI", 17, 20, "TZ8608-DQ-AQ", 13, 10, 8, "I-Padd8", 0x0801, "TZ8608-"},
    {41, "TZ8609A-AI", 8, 18, "", 0, 0, 7, "IW-0.7", 0x0901, "TZ8609A-"},
    {42, "TZ8609B-AI", 8, 18, "TZ8609B-AQ", 8, 16, 0, "IW-0.0", 0x0902, "TZ8609B-"},
    {43, "TZ8609C-AI", 16, 34, "", 0, 0, 8, "IW-1.0", 0x0903, "TZ8609C-"},
    {44, "TZ8609D-AI-TI", 16, 34, "", 0, 0, 8, "TI-0.0", 0x0904, "TZ8609D-"},
    {45, "TZ8609H-NI", 0, 2, "TZ8609H-AQ", 8, 16, -1, "", 0x0905, "TZ8609H-"},
    {46, "TZ8609K-TI", 8, 18, "", 0, 0, 0, "TI-0.0", 0x0906, "TZ8609K-"},
    {47, "TZ8609P-TI", 8, 18, "", 0, 0, 0, "TI-0.0", 0x0907, "TZ8609P-"},
    {48, "TZ8609Q-AI", 32, 66, "", 0, 0, 31, "IW-3.7", 0x0908, "TZ8609Q-"},
    {49, "TZ8609S-AI", 16, 34, "TZ8609S-AQ", 8, 16, 15, "IW-1.7", 0x0909, "TZ8609S-"},
    {53, "TZ8608B-DI-AI-TI", 17, 20, "TZ8608-DQ-AQ", 13, 10, 15, "TI-0.0", 0x0802, "TZ8608B-"},
    {54, "TZ8609TK-TI", 8, 18, "TZ8609TK-AQ", 8, 16, 0, "TI-0.0", 0x0911, "TZ8609TK-"},
    {55, "TZ8609TP-TI", 8, 18, "TZ8609TP-AQ", 8, 16, 0, "TI-0.0", 0x0910, "TZ8609TP-"},
    {62, "TZ8609E-AI-TI", 16, 34, "", 0, 0, 15, "TI-0.7", 0x0912, "TZ8609E-"},
    {63, "TZ8609F-AI-TI", 24, 50, "", 0, 0, 16, "TI-0.0", 0x0913, "TZ8609F-"},
    {70, "TZ8809TK-TI", 8, 18, "TZ8609TK-AQ", 8, 16, 0, "TI-0.0", 0x0911, "TZ8809TK-"},
    {71, "TZ8809TP-TI", 8, 18, "TZ8609TP-AQ", 8, 16, 0, "TI-0.0", 0x0910, "TZ8809TP-"},
    // Codes outside the table: only the state entries, no outputs.
    {0, "", 0, 2, "", 0, 0, -1, "", 0x0000, "TZ8603-"},
    {34, "", 0, 2, "", 0, 0, -1, "", 0x0000, "TZ8603-"},
    {56, "", 0, 2, "", 0, 0, -1, "", 0x0000, "TZ8603-"},
    {72, "", 0, 2, "", 0, 0, -1, "", 0x0000, "TZ8603-"},
    {255, "", 0, 2, "", 0, 0, -1, "", 0x0000, "TZ8603-"},
};

} // namespace

TEST(EsiModelBase, EveryDeviceTypeCode)
{
    for (const base_case& c : base_cases) {
        SCOPED_TRACE("device type " + std::to_string(c.code));
        // Only the device type differs from the factory defaults between iterations.
        config_workspace ws = defaults();
        pio(ws).set_u8(PIO_DEVICE_TYPE, static_cast<uint8_t>(c.code));
        const esi_model m = esi_build_process_data(ws.config);

        EXPECT_EQ(m.esi_base_in.name, c.in_name);
        // ASSERT, because the state-entry checks below index from size minus four.
        ASSERT_EQ(m.esi_base_in.entry_count(), c.in_data_entries + 4);
        EXPECT_EQ(m.esi_base_in.byte_size(), c.in_bytes);
        expect_consistent(m.esi_base_in, 0x6000, "input");
        EXPECT_EQ(m.esi_base_out.name, c.out_name);
        EXPECT_EQ(m.esi_base_out.entry_count(), c.out_entries);
        EXPECT_EQ(m.esi_base_out.byte_size(), c.out_bytes);
        expect_consistent(m.esi_base_out, 0x7000, "output");
        if (c.probe_in >= 0) {
            EXPECT_EQ(m.esi_base_in.entry_infos.at(c.probe_in).name, c.probe_in_name);
        }

        // The four state entries close every input record.
        const auto& inf = m.esi_base_in.entry_infos;
        const auto& ent = m.esi_base_in.entries;
        // The index of the first state entry, found by counting back from the end whatever the
        // data entries are.
        const size_t s = inf.size() - 4;
        EXPECT_EQ(inf[s].name, "TxPDO State");
        EXPECT_EQ(inf[s + 1].name, "TxPDO Toggle");
        EXPECT_EQ(inf[s + 2].name, "TxPDO State Padd6");
        EXPECT_EQ(inf[s + 3].name, "State-Padd8");
        EXPECT_NE(inf[s].kind, ESI_ENTRY_GAP);
        EXPECT_NE(inf[s + 1].kind, ESI_ENTRY_GAP);
        EXPECT_EQ(inf[s + 2].kind, ESI_ENTRY_GAP);
        EXPECT_EQ(inf[s + 3].kind, ESI_ENTRY_GAP);
        EXPECT_EQ(ent[s].bit_length, 1);
        EXPECT_EQ(ent[s + 1].bit_length, 1);
        EXPECT_EQ(ent[s + 2].bit_length, 6);
        EXPECT_EQ(ent[s + 3].bit_length, 8);

        // No expansion module, no channel: these are the final sizes.
        EXPECT_EQ(m.counts, (esi_byte_counts{c.out_bytes, c.in_bytes}));
        // The same configuration code for every device type, because the code covers expansion
        // types and channel shapes only. The type changes only the prefix and the model code, e.g.
        // code 37 gives 0x0301 << 16 | 0x001B = 0x0301001B.
        EXPECT_EQ(m.esi_config_crc, 0x001B);
        EXPECT_EQ(m.esi_model_name, std::string(c.name_prefix) + "001B");
        EXPECT_EQ(m.esi_product_code, uint32_t{c.model_code} << 16 | 0x001B);
    }
}

TEST(EsiModelBase, GapNamesAndKindsOfTheMixedTypes)
{
    config_workspace ws = defaults();
    pio(ws).set_u8(PIO_DEVICE_TYPE, 40);
    esi_model m = esi_build_process_data(ws.config);
    // In type 40 the output gap sits at index 8, after the eight 1-bit DQ entries, so the first
    // 16-bit QW entry follows at 9.
    EXPECT_EQ(m.esi_base_out.entry_infos.at(8).name, "Q-Padd8");
    EXPECT_EQ(m.esi_base_out.entry_infos.at(8).kind, ESI_ENTRY_GAP);
    EXPECT_EQ(m.esi_base_out.entries.at(8).bit_length, 8);
    EXPECT_EQ(m.esi_base_out.entry_infos.at(9).name, "QW-0.0");
    EXPECT_EQ(m.esi_base_out.entries.at(9).bit_length, 16);
    // Input index 7 is the last DI bit; index 8 is the gap, so index 9 is the first AI word.
    EXPECT_EQ(m.esi_base_in.entry_infos.at(7).name, "I-0.7");
    EXPECT_EQ(m.esi_base_in.entry_infos.at(7).kind, ESI_ENTRY_DI);
    EXPECT_EQ(m.esi_base_in.entry_infos.at(9).kind, ESI_ENTRY_AI);

    // Type 53 names its output gap differently and ends its inputs with 2 TI.
    pio(ws).set_u8(PIO_DEVICE_TYPE, 53);
    m = esi_build_process_data(ws.config);
    EXPECT_EQ(m.esi_base_out.entry_infos.at(8).name, "QW-Padd8");
    // Type 53's inputs are 8 DI, the gap, six AI words (indexes 9 to 14) and two TI words (15 and
    // 16).
    EXPECT_EQ(m.esi_base_in.entry_infos.at(14).name, "IW-0.5");
    EXPECT_EQ(m.esi_base_in.entry_infos.at(16).name, "TI-0.1");
    EXPECT_EQ(m.esi_base_in.entry_infos.at(16).kind, ESI_ENTRY_TI);
    // Index 12 is the last of the four AQ words after the 8 DQ entries and the gap.
    EXPECT_EQ(m.esi_base_out.entry_infos.at(12).kind, ESI_ENTRY_AQ);
}

namespace {

struct mext_case {
    int code;
    const char* in_name; // slot 3
    int in_entries;      // without the leading gap
    uint32_t in_bytes;
    // A gap entry is added only after an odd byte count; an empty name means the record never
    // takes one.
    const char* in_gap; // "" when the record never takes one
    const char* out_name;
    int out_entries;
    uint32_t out_bytes;
    const char* out_gap;
    int probe; // an input (or, without inputs, output) data entry and its name
    const char* probe_name;
};

// Codes 0, 16, 31 and 200 give no records in either direction. Digital codes 17 to 19 never take a
// gap. Code 28 can take a gap only on its output, while code 21 can take one on both sides. Codes
// 18 and 24 have no inputs, so their probe indexes the output record.
const mext_case mext_cases[] = {
    {17, "M3-RK4703-DI", 16, 2, "", "M3-RK4703-DQ", 16, 2, "", 9, "M3-I-1.1"},
    {18, "", 0, 0, "", "M3-RK4706-DQ", 32, 4, "", 31, "M3-Q-3.7"},
    {19, "M3-RK4707-DI", 32, 4, "", "", 0, 0, "", 8, "M3-I-1.0"},
    {20, "M3-RK4709A-AI", 8, 16, "M3-RK4709A-AI-Padd", "", 0, 0, "", 0, "M3-IW-0.0"},
    {21, "M3-RK4709B-AI", 8, 16, "M3-RK4709B-AI-Padd", "M3-RK4709B-AQ", 8, 16, "M3-RK4709B-AQ-Padd", 7, "M3-IW-0.7"},
    {22, "M3-RK4709C-AI", 16, 32, "M3-RK4709C-AI-Padd", "", 0, 0, "", 8, "M3-IW-1.0"},
    {23, "M3-RK4709D-AI-TI", 16, 32, "M3-RK4709D-AI-Padd", "", 0, 0, "", 8, "M3-TI-0.0"},
    {24, "", 0, 0, "", "M3-RK4709H-AQ", 8, 16, "M3-RK4709H-AQ-Padd", 0, "M3-QW-0.0"},
    {25, "M3-RK4709K-TI", 8, 16, "M3-RK4709K-TI-Padd", "", 0, 0, "", 7, "M3-TI-0.7"},
    {26, "M3-RK4709P-TI", 8, 16, "M3-RK4709P-TI-Padd", "", 0, 0, "", 0, "M3-TI-0.0"},
    {27, "M3-RK4709Q-AI", 32, 64, "M3-RK4709Q-AI-Padd", "", 0, 0, "", 31, "M3-IW-3.7"},
    {28, "M3-RK4709S-AI", 16, 32, "", "M3-RK4709S-AQ", 8, 16, "M3-RK4709S-AQ-Padd", 15, "M3-IW-1.7"},
    {29, "M3-RK4709K16-TI", 16, 32, "M3-RK4709K16-TI-Padd", "", 0, 0, "", 15, "M3-TI-1.7"},
    {30, "M3-RK4709P16-TI", 16, 32, "M3-RK4709P16-TI-Padd", "", 0, 0, "", 8, "M3-TI-1.0"},
    {0, "", 0, 0, "", "", 0, 0, "", -1, ""},
    {16, "", 0, 0, "", "", 0, 0, "", -1, ""},
    {31, "", 0, 0, "", "", 0, 0, "", -1, ""},
    {200, "", 0, 0, "", "", 0, 0, "", -1, ""},
};

// The record of slot 3, built after counts of the given parity.
void check_mext_record(const esi_pdo_record& r, const char* name, int entries, uint32_t bytes, const char* gap,
                       bool odd, uint16_t index)
{
    // An odd count alone does not add a gap; the record must also name one. The gap is one 8-bit
    // entry at position 0 and adds one entry and one byte.
    const bool gapped = odd && gap[0] != '\0';
    EXPECT_EQ(r.name, name);
    ASSERT_EQ(r.entry_count(), entries + (gapped ? 1 : 0));
    EXPECT_EQ(r.byte_size(), bytes + (gapped ? 1 : 0));
    if (gapped) {
        EXPECT_EQ(r.entry_infos.at(0).name, gap);
        EXPECT_EQ(r.entry_infos.at(0).kind, ESI_ENTRY_GAP);
        EXPECT_EQ(r.entries.at(0).bit_length, 8);
    }
    expect_consistent(r, index, name);
}

} // namespace

TEST(EsiModelExpansion, EveryExpansionCodeWithEvenAndOddCounts)
{
    for (const mext_case& c : mext_cases) {
        for (const bool odd : {false, true}) {
            SCOPED_TRACE("expansion type " + std::to_string(c.code) + (odd ? " after odd counts" : ""));
            config_workspace ws = defaults();
            // Offset 2 is slot 3. Its records sit at index 2 and use objects 0x6012 and 0x7012,
            // and slot 6 uses 0x6015 below.
            pio(ws).set_u8(PIO_MEXT_TYPES + 2, static_cast<uint8_t>(c.code));
            esi_model m;
            // The odd variant makes both counts odd; e.g. code 21 then gives in 11 + 1 + 16 = 28
            // and out 7 + 1 + 16 = 24.
            const esi_byte_counts before{odd ? 7u : 6u, odd ? 11u : 10u};
            const esi_byte_counts after = esi_build_mext_pdos(ws.config, m, before);
            const esi_pdo_record& in = m.esi_mext_in[2];
            const esi_pdo_record& out = m.esi_mext_out[2];
            ASSERT_NO_FATAL_FAILURE(check_mext_record(in, c.in_name, c.in_entries, c.in_bytes, c.in_gap, odd, 0x6012));
            ASSERT_NO_FATAL_FAILURE(
                check_mext_record(out, c.out_name, c.out_entries, c.out_bytes, c.out_gap, odd, 0x7012));
            // The returned counts grow by each record's byte size, gap included.
            EXPECT_EQ(after.in, before.in + in.byte_size());
            EXPECT_EQ(after.out, before.out + out.byte_size());
            if (c.probe >= 0) {
                const esi_pdo_record& r = in.present() ? in : out;
                // Skips the leading gap entry, when there is one, so the probe index counts data
                // entries only.
                const size_t lead = (odd && (in.present() ? c.in_gap : c.out_gap)[0]) ? 1 : 0;
                EXPECT_EQ(r.entry_infos.at(lead + c.probe).name, c.probe_name);
            }
            // Only slot 3 has a code, so every other slot must produce neither record.
            for (int s = 0; s < ESI_MEXT_SLOTS; ++s) {
                if (s != 2) {
                    EXPECT_FALSE(m.esi_mext_in[s].present() || m.esi_mext_out[s].present()) << "slot " << s + 1;
                }
            }
        }
    }
}

TEST(EsiModelExpansion, BaseThenExpansionKeepsEvenCounts)
{
    // Type 40 has 20 input bytes; an AI module in slot 1 takes no gap.
    config_workspace ws = defaults();
    pio(ws).set_u8(PIO_DEVICE_TYPE, 40);
    // Slot 1 takes code 20, AI only; slot 6 takes code 21, AI and AQ.
    pio(ws).set_u8(PIO_MEXT_TYPES, 20);
    pio(ws).set_u8(PIO_MEXT_TYPES + 5, 21);
    const esi_model m = esi_build_process_data(ws.config);
    // 20 input bytes is even, so slot 1 gets its 8 AI entries and no gap.
    EXPECT_EQ(m.esi_mext_in[0].entry_count(), 8);
    EXPECT_EQ(m.esi_mext_in[0].entry_infos.at(0).name, "M1-IW-0.0");
    // After slot 1 the input count is 20 + 16 = 36, still even, so slot 6's inputs start without a
    // gap too.
    EXPECT_EQ(m.esi_mext_in[5].entry_infos.at(0).name, "M6-IW-0.0");
    EXPECT_EQ(m.esi_mext_out[5].name, "M6-RK4709B-AQ");
    expect_consistent(m.esi_mext_in[5], 0x6015, "slot 6 input");
    expect_consistent(m.esi_mext_out[5], 0x7015, "slot 6 output");
    // 20 + 16 + 16 = 52, then the status record's byte and its closing gap.
    EXPECT_EQ(m.counts.in, 52u + 1u + 1u);
    // Code 20 has no outputs, so only slot 6's 16 AQ bytes add to type 40's 10.
    EXPECT_EQ(m.counts.out, 10u + 16u);
}

TEST(EsiModelProductCode, CodeCoversExpansionTypesAndChannelShapesOnly)
{
    // The code string "123456789": expansion types '1'..'6', then channel 0
    // with function '7' and register count '8' | '9' << 8. CRC-16/MODBUS of
    // it is 0x4B37, byte-swapped 0x374B.
    config_workspace ws = defaults();
    for (int s = 0; s < 6; ++s)
        pio(ws).set_u8(PIO_MEXT_TYPES + s, static_cast<uint8_t>('1' + s));
    // The quantity's low byte is '8' and its high byte '9', the last two characters of the code
    // string.
    set_channel(ws, 0, {.function = '7', .quantity = '8' | '9' << 8});
    esi_product_id id = esi_make_product_code(ws.config);
    EXPECT_EQ(id.esi_config_crc, 0x374B);
    EXPECT_EQ(id.esi_model_name, "TZ8603-374B");
    // The default device type has model code 0 and prefix TZ8603-, so the product code is the CRC
    // alone.
    EXPECT_EQ(id.esi_product_code, 0x374Bu);

    // Station, address, port, flags and name leave the code alone.
    set_channel(ws, 0, {.function = '7', .quantity = '8' | '9' << 8, .port = 1, .address = 77, .station = 9,
                        .flags = 7, .name = "other"});
    EXPECT_EQ(esi_make_product_code(ws.config).esi_config_crc, 0x374B);

    // Channels beyond the count do not enter it; a count above 130 is 130.
    set_channel(ws, 1, {.function = 3, .quantity = 4});
    // Channel 1 changes the code while the channel count in force covers it; setting the count to
    // 1 drops it again.
    EXPECT_NE(esi_make_product_code(ws.config).esi_config_crc, 0x374B);
    pio(ws).set_u16(PIO_RTU_COUNT, 1);
    EXPECT_EQ(esi_make_product_code(ws.config).esi_config_crc, 0x374B);
    pio(ws).set_u16(PIO_RTU_COUNT, 130);
    const uint16_t at_130 = esi_make_product_code(ws.config).esi_config_crc;
    pio(ws).set_u16(PIO_RTU_COUNT, 5000);
    // A count of 5000 gives the same code as 130, so counts above 130 are read as 130.
    EXPECT_EQ(esi_make_product_code(ws.config).esi_config_crc, at_130);

    pio(ws).set_u8(PIO_DEVICE_TYPE, 63);
    id = esi_make_product_code(ws.config);
    // Type 63 keeps the same CRC but takes the TZ8609F- prefix and model code 0x0913, with the CRC
    // printed as four uppercase hex digits.
    EXPECT_EQ(id.esi_model_name, c_format("TZ8609F-%04X", unsigned{id.esi_config_crc}));
    EXPECT_EQ(id.esi_product_code >> 16, 0x0913u);
}
