// The writer conventions: the room rule of every esi_write_* writer, the
// vendor element, the group icon decoded back to its bitmap, STRING(n) and
// the hex-text routines.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "export/esi/esi_data_types.h"
#include "export/esi/esi_export.h"
#include "export/esi/esi_header.h"
#include "export/esi/esi_objects.h"
#include "export/esi/esi_process_data.h"
#include "export/esi/esi_writer.h"
#include "tests/export/esi_cases.h"

namespace {

using writer = std::function<int32_t(int32_t, char*)>;

// Pairs each writer with a label for SCOPED_TRACE, so a failure in the shared loop names the
// writer that broke the rule.
struct named_writer {
    const char* name;
    writer w;
};

// Every writer once, with inputs from a model that has entries everywhere a
// writer looks (the RTU mix: channel, status and disable records).
std::vector<named_writer> all_writers(const esi_model& m)
{
    // The lambdas below capture `rec` and `m` by reference, so the model passed in must outlive
    // the returned vector; every caller here keeps it alive for the whole test.
    const auto& rec = m.esi_base_in;
    // Two output PDO indexes for the assign-object writer; this vector is local, so the lambda
    // takes it by copy.
    const std::vector<uint16_t> pdos{0x1600, 0x1610};
    return {
        {"vendor", esi_write_vendor},
        {"groups", [](int32_t r, char* o) { return esi_write_groups(r, o, "IO Module"); }},
        {"type_name", [](int32_t r, char* o) { return esi_write_type_name(r, o, 0x0301001B, "TZ8603-001B", "dev1", 0x1B); }},
        {"info", esi_write_info},
        {"channel_info", [](int32_t r, char* o) { return esi_write_channel_info(r, o, 100); }},
        {"string_type", [](int32_t r, char* o) { return esi_write_string_type(r, o, 4); }},
        {"dt1018", esi_write_dt1018},
        {"dt1c00_array", esi_write_dt1c00_array},
        {"dt1c00", esi_write_dt1c00},
        {"dt10f1", esi_write_dt10f1},
        {"dt1c32", esi_write_dt1c32},
        {"dt1c33", esi_write_dt1c33},
        {"dt1802", esi_write_dt1802},
        {"dtf000", esi_write_dtf000},
        {"mapping_type", [&](int32_t r, char* o) { return esi_write_mapping_type(r, o, "DT1A00", rec); }},
        {"mapping_type_fixed",
         [&](int32_t r, char* o) { return esi_write_mapping_type(r, o, esi_pdo_form::rtu_status, m.esi_rtu_status); }},
        {"record_type", [&](int32_t r, char* o) { return esi_write_record_type(r, o, "DT6000", rec, 'T'); }},
        {"status_type", [&](int32_t r, char* o) { return esi_write_status_type(r, o, m.esi_rtu_status); }},
        {"assign_array_type", [](int32_t r, char* o) { return esi_write_assign_array_type(r, o, esi_direction::output, 2); }},
        {"assign_type", [](int32_t r, char* o) { return esi_write_assign_type(r, o, esi_direction::input, 2); }},
        {"dtf010_array", [](int32_t r, char* o) { return esi_write_dtf010_array(r, o, 4); }},
        {"dtf010", [](int32_t r, char* o) { return esi_write_dtf010(r, o, 4); }},
        {"fixed_object", [](int32_t r, char* o) { return esi_write_fixed_object(r, o, 0x1009); }},
        {"device_name_object", [](int32_t r, char* o) { return esi_write_device_name_object(r, o, "dev1"); }},
        {"identity_object", [](int32_t r, char* o) { return esi_write_identity_object(r, o, 0x0301001B); }},
        {"sm_type_object", esi_write_sm_type_object},
        {"sm_parameter_object", [](int32_t r, char* o) { return esi_write_sm_parameter_object(r, o, esi_direction::input); }},
        {"mapping_object", [&](int32_t r, char* o) { return esi_write_mapping_object(r, o, 0x1A00, "DT1A00", rec); }},
        {"mapping_object_fixed",
         [&](int32_t r, char* o) { return esi_write_mapping_object(r, o, esi_pdo_form::rtu_disable, m.esi_rtu_disable); }},
        {"txpdo_parameter_object", esi_write_txpdo_parameter_object},
        {"assign_object", [pdos](int32_t r, char* o) { return esi_write_assign_object(r, o, esi_direction::output, pdos); }},
        {"record_object",
         [&](int32_t r, char* o) { return esi_write_record_object(r, o, 0x6000, "DT6000", rec, esi_direction::input); }},
        {"status_object", [&](int32_t r, char* o) { return esi_write_status_object(r, o, m.esi_rtu_status); }},
        {"module_profile_object", esi_write_module_profile_object},
        {"module_list_object", [](int32_t r, char* o) { return esi_write_module_list_object(r, o, {1, 1, 1, 1}); }},
        {"sm_outputs", [&](int32_t r, char* o) { return esi_write_sm_outputs(r, o, m); }},
        {"sm_inputs", [&](int32_t r, char* o) { return esi_write_sm_inputs(r, o, m); }},
        {"rxpdo_list", [&](int32_t r, char* o) { return esi_write_rxpdo_list(r, o, m, 2); }},
        {"txpdo_list", [&](int32_t r, char* o) { return esi_write_txpdo_list(r, o, m, 3); }},
        {"dc", esi_write_dc},
    };
}

// Runs a writer into a buffer of `room` bytes followed by guard bytes; the
// result and what it left in the buffer.
struct run_result {
    // The writer's return value: the byte count on success, 0 when the room is under the minimum,
    // or ESI_WRITER_NO_ROOM when the text does not fit.
    int32_t n;
    // The first `n` bytes of the buffer, or empty when `n` is not positive, so a failed call never
    // builds a string of negative length.
    std::string text;
    // True when every guard byte past `room` still holds 0x5A, i.e. the writer stayed inside the
    // room it was given.
    bool guard_intact;
};

// Allocates `room` plus 64 guard bytes, all 0x5A, and checks only the guard part; for room 500
// that is a 564-byte buffer with indexes 500..563 checked.
run_result run_writer(const writer& w, int32_t room)
{
    constexpr size_t GUARD = 64;
    std::vector<char> buf(static_cast<size_t>(room) + GUARD, '\x5A');
    int32_t n = w(room, buf.data());
    bool intact = true;
    for (size_t i = static_cast<size_t>(room); i < buf.size(); ++i)
        intact = intact && buf[i] == '\x5A';
    return {n, n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string(), intact};
}

// For each writer: a run with ample room gives the reference text, then three edges are checked
// against it: 499 bytes, the exact room, and one byte short.
TEST(esi_writer, every_writer_keeps_the_room_rule)
{
    // Case 3 supplies a model with channel, status and disable records, so the record and mapping
    // writers all get entries to write.
    const esi_model m = esi_build_model(esi_cases::make_workspace(esi_cases::golden_cases()[3])).model;
    for (const auto& nw : all_writers(m)) {
        SCOPED_TRACE(nw.name);
        // 1 << 20 is 1,048,576 bytes, more than any writer here produces, so this run gives each
        // writer's complete text.
        const run_result full = run_writer(nw.w, 1 << 20);
        ASSERT_GT(full.n, 0);
        // Every writer ends its text with a CRLF line end.
        ASSERT_EQ(full.text.substr(full.text.size() - 2), "\r\n");

        // Under 500 bytes of room: nothing, not even a byte inside the room.
        std::vector<char> small(499, '\x5A');
        // 499 is under the minimum room, so the writer must return 0 and leave even the bytes
        // inside the buffer as they were; this call bypasses run_writer so the whole small buffer
        // can be compared.
        EXPECT_EQ(nw.w(499, small.data()), 0);
        EXPECT_EQ(std::string(small.begin(), small.end()), std::string(499, '\x5A'));

        // Room for the whole text: the whole text.
        const int32_t exact = full.n < ESI_WRITER_MIN_ROOM ? ESI_WRITER_MIN_ROOM : full.n;
        const run_result fits = run_writer(nw.w, exact);
        EXPECT_EQ(fits.n, full.n);
        EXPECT_EQ(fits.text, full.text);
        EXPECT_TRUE(fits.guard_intact);

        // One byte short: no result, and nothing beyond the room.
        if (full.n > ESI_WRITER_MIN_ROOM) {
            const run_result short_by_one = run_writer(nw.w, full.n - 1);
            EXPECT_EQ(short_by_one.n, ESI_WRITER_NO_ROOM);
            EXPECT_TRUE(short_by_one.guard_intact);
        }
    }
}

TEST(esi_writer, vendor_at_room_499_and_500)
{
    // The exact vendor block, four-space indented with CRLF line ends; room 500 is enough for it,
    // and 499 yields nothing.
    const std::string vendor = "    <Vendor>\r\n"
                               "        <Id>#x2b</Id>\r\n"
                               "        <Name>Quarvel Technology</Name>\r\n"
                               "    </Vendor>\r\n";
    EXPECT_EQ(run_writer(esi_write_vendor, 499).n, 0);
    const run_result r = run_writer(esi_write_vendor, 500);
    EXPECT_EQ(r.n, static_cast<int32_t>(vendor.size()));
    EXPECT_EQ(r.text, vendor);
}

// The product code and revision appear as eight hex digits, the name has & and < escaped while the
// UTF-8 bytes pass unchanged, and the last argument 0x00AB becomes the suffix "-00AB" on both Name
// elements, LcId 1033 and 1031.
TEST(esi_writer, type_name_pads_the_codes_and_escapes_the_name)
{
    const run_result r = run_writer(
        [](int32_t room, char* out) { return esi_write_type_name(room, out, 0x0000ABCD, "TZ8603-00AB", "a&b<\xC3\xA4", 0x00AB); },
        4096);
    EXPECT_EQ(r.text, "                <Type ProductCode=\"#x0000ABCD\" RevisionNo=\"#x00020111\">TZ8603-00AB</Type>\r\n"
                      "                <Name LcId=\"1033\">a&amp;b&lt;\xC3\xA4-00AB</Name>\r\n"
                      "                <Name LcId=\"1031\">a&amp;b&lt;\xC3\xA4-00AB</Name>\r\n");
}

// A string type of n bytes declares a BitSize of 8n: 4 bytes gives 32.
TEST(esi_writer, string_type_of_n_bytes)
{
    EXPECT_EQ(run_writer([](int32_t room, char* out) { return esi_write_string_type(room, out, 4); }, 500).text,
              "                            <DataType>\r\n"
              "                                <Name>STRING(4)</Name>\r\n"
              "                                <BitSize>32</BitSize>\r\n"
              "                            </DataType>\r\n");
}

// The document declares STRING(n) for the description name's byte length
// and STRING(4) for the version objects: once when the name has 4 bytes.
TEST(esi_writer, document_string_types_for_names_of_4_and_5_bytes)
{
    // A description name and the STRING type names the document must declare, in document order.
    struct row {
        const char* name;
        std::vector<std::string> types;
    };
    // "dev1" has 4 bytes, so its type and the version objects' STRING(4) are one declaration;
    // "dev40" needs STRING(5) first, then STRING(4); the last name counts bytes, not characters.
    const std::vector<row> rows = {
        {"dev1", {"STRING(4)"}},
        {"dev40", {"STRING(5)", "STRING(4)"}},
        {"\xC3\xA4\xC3\xB6", {"STRING(4)"}}, // two characters, four bytes
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Case 0 is copied with only its name replaced, so the rest of the document stays the
        // golden one.
        esi_cases::export_case c = esi_cases::golden_cases()[0];
        c.name = r.name;
        const esi_export_files f = esi_generate(esi_cases::make_workspace(c), r.name, {2026, 12, 15});
        ASSERT_EQ(f.error, "");
        esi_cases::keep_output(f);
        std::vector<std::string> found;
        // Each search restarts one byte after the previous hit, so every declaration is found
        // once.
        for (size_t at = f.xml_bytes.find("<Name>STRING("); at != std::string::npos;
             at = f.xml_bytes.find("<Name>STRING(", at + 1))
            found.push_back(f.xml_bytes.substr(at + 6, f.xml_bytes.find('<', at + 6) - at - 6));
        EXPECT_EQ(found, r.types);
    }
}

TEST(esi_writer, hex_text_routines)
{
    char text[ESI_HEX_STRING_BUF];
    char number[ESI_HEX_NUMBER_BUF];
    // The value's bytes are written least significant first: 0x00020111 is the bytes 11 01 02 00,
    // so "11010200", 8 digits; 0x1600 gives "0016".
    EXPECT_EQ(esi_hex_le32(number, 0x00020111), 8);
    EXPECT_STREQ(number, "11010200");
    EXPECT_EQ(esi_hex_le16(number, 0x1600), 4);
    EXPECT_STREQ(number, "0016");
    // Each input byte becomes two uppercase digits and the result counts bytes: "1.21" is 31 2E 32
    // 31, 4 bytes; a lone 0xE4 byte is encoded as it stands.
    EXPECT_EQ(esi_hex_string(text, "1.21"), 4);
    EXPECT_STREQ(text, "312E3231");
    EXPECT_EQ(esi_hex_string(text, "\xE4x"), 2);
    EXPECT_STREQ(text, "E478");
    const std::string long_text(300, 'A');
    // Input is cut at 255 bytes, so 300 'A's give 255 bytes and 510 digits.
    EXPECT_EQ(esi_hex_string(text, long_text.c_str()), 255);
    EXPECT_EQ(std::strlen(text), 510u);
}

// The group icon, taken from the Groups element and decoded as a bitmap.
TEST(esi_writer, group_icon_decodes_to_its_bitmap)
{
    // 8192 bytes of room is enough for the whole Groups element with its icon.
    const std::string groups = run_writer([](int32_t r, char* o) { return esi_write_groups(r, o, "IO Module"); }, 8192).text;
    const std::string open = "<ImageData16x14>";
    const size_t from = groups.find(open) + open.size();
    const std::string hex = groups.substr(from, groups.find("</ImageData16x14>") - from);
    // 2604 digits are 1302 bytes, the file size the header states.
    ASSERT_EQ(hex.size(), 2604u);
    EXPECT_EQ(hex.substr(0, 12), "424D16050000");
    std::vector<uint8_t> b;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Every digit must be a hex digit and none lowercase.
        ASSERT_TRUE(std::isxdigit(static_cast<unsigned char>(hex[i])) && !std::islower(static_cast<unsigned char>(hex[i])));
        b.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    // Little-endian reads, as the bitmap format stores its fields: low byte first.
    auto u16 = [&](size_t o) { return b[o] | b[o + 1] << 8; };
    auto u32 = [&](size_t o) { return static_cast<uint32_t>(u16(o) | u16(o + 2) << 16); };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    // 1302 = 1078 bytes before the pixels plus 16 × 14 one-byte pixels (224).
    EXPECT_EQ(u32(2), 1302u);
    EXPECT_EQ(u32(6), 0u);
    // Pixels start at 1078 = 14-byte file header + 40-byte info header + 256 palette entries × 4
    // bytes.
    EXPECT_EQ(u32(10), 1078u);
    const std::vector<uint32_t> info{u32(14), u32(18), u32(22), static_cast<uint32_t>(u16(26)), static_cast<uint32_t>(u16(28)),
                                     u32(30), u32(34), u32(38), u32(42), u32(46), u32(50)};
    // Header size 40, 16 × 14 pixels, 1 plane, 8 bits per pixel, no compression, 224 image bytes,
    // no resolution, 256 colours used and important.
    EXPECT_EQ(info, (std::vector<uint32_t>{40, 16, 14, 1, 8, 0, 224, 0, 0, 256, 256}));

    const uint8_t levels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    for (int n = 0; n < 256; ++n) {
        // Entries 0..215 form a 6 × 6 × 6 cube, 216..235 a grey ramp, and 236..255 repeat cube
        // entries 195..214; e.g. n = 236 gives cube 195: red levels[5], green levels[2], blue
        // levels[3].
        int cube = n < 216 ? n : n >= 236 ? n - 41 : -1;
        uint8_t r, g, bl;
        if (cube >= 0) {
            r = levels[cube / 36];
            g = levels[(cube / 6) % 6];
            bl = levels[cube % 6];
        } else {
            // The ramp spreads 20 greys over 0..255: n = 216 gives 0, n = 235 gives 255, n = 217
            // gives 13 (0x0D).
            r = g = bl = static_cast<uint8_t>((n - 216) * 255 / 19);
        }
        // The palette starts after the two headers at byte 54; each entry is stored blue, green,
        // red, then a zero byte.
        const size_t off = 54 + 4 * static_cast<size_t>(n);
        ASSERT_EQ((std::vector<uint8_t>{b[off], b[off + 1], b[off + 2], b[off + 3]}), (std::vector<uint8_t>{bl, g, r, 0}))
            << "palette entry " << n;
    }
    // Offset +2 is the red byte: entry 217 is 1 × 255 / 19 = 13 and entry 219 is 3 × 255 / 19 = 40
    // (0x28).
    EXPECT_EQ(b[54 + 4 * 217 + 2], 0x0D); // the grey ramp: 0x00, 0x0D, 0x1A, 0x28 ...
    EXPECT_EQ(b[54 + 4 * 219 + 2], 0x28);

    // Rows in the order the pixel data stores them, with no flip; '.' stands for palette index
    // 0x3A, '#' for 0x0B and '+' for 0x3B.
    const char* rows[14] = {
        "................", "................", "..#####..####...", "...###+.######..",
        "...###+###..###.", "...###.##....##.", "...###.##+..+##.", "...###.##+..+##.",
        "...###.##....##.", "...###.###..###.", "...###..######..", "..#####..####...",
        "................", "................",
    };
    for (size_t row = 0; row < 14; ++row) {
        std::string got;
        for (size_t col = 0; col < 16; ++col) {
            // Each row is 16 one-byte pixels, already a multiple of 4, so rows carry no padding.
            uint8_t px = b[1078 + 16 * row + col];
            got += px == 0x3A ? '.' : px == 0x0B ? '#' : px == 0x3B ? '+' : '?';
        }
        EXPECT_EQ(got, rows[row]) << "stored row " << row;
    }
}

} // namespace
