// Output values and request bytes: the edit texts as the module receives them.
#include <gtest/gtest.h>

#include <string>

#include "ops/decode/output_encoding.h"
#include "ops/decode/page_requests.h"
#include "ops/decode/scan_number.h"

namespace {

struct milli_case {
    const char* text;
    std::optional<uint16_t> wire; // nothing: refused
};

TEST(OutputEncoding, MilliValuesCutTowardZeroIntoLow16Bits)
{
    const milli_case cases[] = {
        {"abc", 0x0000},      // not a number counts as 0
        {"", 0x0000},
        {"1.9999", 0x07CF},   // 1999.9 in single precision cuts to 1999
        {"-0.5", 0xFE0C},     // -500
        {"18.000", 0x4650},   // 18000
        {"  4.999xyz", 0x1387}, // leading blanks skipped, trailing text ignored
        {"-1.9999", 0xF831},  // toward zero: -1999
        {"40", 0x9C40},       // 40000 keeps only its low 16 bits
        {"70", 0x1170},       // 70000 & 0xFFFF
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"-inf", std::nullopt},
        {"1e39", std::nullopt},  // beyond a float: reads as infinity
        {"1e16", std::nullopt},  // x 1000 is beyond the 64-bit range
        {"-1e16", std::nullopt},
    };
    for (const milli_case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto v = aq_value_milli(c.text);
        ASSERT_EQ(v.has_value(), c.wire.has_value());
        if (v) {
            EXPECT_EQ(static_cast<uint16_t>(*v), *c.wire);
        }
    }
}

TEST(OutputEncoding, E5ValuesCutIntoLow32Bits)
{
    EXPECT_EQ(aq_value_e5("1.5"), 150000);
    EXPECT_EQ(aq_value_e5("-0.00001"), -1);
    EXPECT_EQ(aq_value_e5("x"), 0);
    // 50000 x 100000 = 5e9 wraps into the low 32 bits.
    EXPECT_EQ(static_cast<uint32_t>(*aq_value_e5("50000")), static_cast<uint32_t>(5000000000ULL & 0xFFFFFFFFu));
    EXPECT_FALSE(aq_value_e5("1e15"));
    EXPECT_FALSE(aq_value_e5("nan"));
}

// The 64 texts built whole from a table of (output, text); every other
// output holds `rest`. (Built by construction rather than by assigning
// literals into the strings, which GCC 12 -O3 warns about inside libstdc++.)
std::array<std::string, 64> dq_texts(const char* rest, std::initializer_list<std::pair<size_t, const char*>> set)
{
    std::array<std::string, 64> texts;
    for (size_t i = 0; i < texts.size(); ++i) {
        const char* t = rest;
        for (const auto& [at, text] : set)
            if (at == i)
                t = text;
        texts[i] = std::string(t);
    }
    return texts;
}

TEST(OutputEncoding, DigitalBitmapFromSignedIntegerTexts)
{
    std::array<std::string, 64> alternate;
    for (size_t i = 0; i < alternate.size(); ++i)
        alternate[i] = std::string(i % 2 ? "1" : "0");
    EXPECT_EQ(dq_bitmap(alternate), (std::array<uint8_t, 8>{0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}));

    const auto texts = dq_texts("", {
                                        {0, "2"},            // any non-zero value sets its bit
                                        {1, "-1"},
                                        {2, "abc"},          // not a number clears
                                        {3, " 7 "},
                                        {9, "0"},
                                        {10, "99999999999"}, // does not fit a signed integer: cleared
                                        {63, "1"},
                                    });
    EXPECT_EQ(dq_bitmap(texts), (std::array<uint8_t, 8>{0x0B, 0, 0, 0, 0, 0, 0, 0x80}));
}

TEST(ScanNumber, PrefixReadsLikeTheCLibrary)
{
    EXPECT_EQ(scan_double(" \t2.5e1abc"), 25.0);
    EXPECT_FALSE(scan_double(".x"));
    EXPECT_EQ(scan_float("+3"), 3.0f);
    EXPECT_EQ(scan_int32("-12abc"), -12);
    EXPECT_EQ(scan_int32("2147483647"), 2147483647);
    EXPECT_FALSE(scan_int32("2147483648"));
    EXPECT_FALSE(scan_int32("x1"));
}

using bytes = std::vector<uint8_t>;

TEST(PageRequests, EnvelopesOfMainAndExpansionModules)
{
    const int16_t two[2] = {0x0102, -1};
    const std::array<uint8_t, 8> bits{1, 2, 3, 4, 5, 6, 7, 8};
    struct row {
        const char* what;
        bytes got, want;
    };
    const row rows[] = {
        {"aq main", aq_request(0, two), {18, 6, 0, 2, 0x01, 0x02, 0xFF, 0xFF}},
        {"aq M2", aq_request(2, two), {27, 8, 1, 1, 0, 2, 0x01, 0x02, 0xFF, 0xFF}},
        {"dq main", dq_request(0, bits), {17, 10, 0, 64, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"dq M6", dq_request(6, bits), {26, 12, 5, 1, 0, 64, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"samples main", samples_request(0), {45, 2, 0, 32}},
        {"samples M1", samples_request(1), {50, 4, 0, 1, 0, 32}},
        {"tc set M1 J", tc_type_set_request(1, 2), {57, 5, 0, 1, 2, 0, 0}},
        {"tc get M4", tc_type_get_request(4), {58, 4, 3, 1, 0, 0}},
        {"amplifier main", amplifier_request(0), {49, 0}},
        {"amplifier M3", amplifier_request(3), {51, 2, 2, 1}},
        {"info main", info_request(0), {11, 0}},
        {"info M1", info_request(1), {35, 2, 0, 1}},
        {"info M6", info_request(6), {35, 2, 5, 1}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(r.got, r.want);
    }
}

TEST(PageRequests, ReferenceOutputsCarry32Values)
{
    std::array<int16_t, 32> v16{};
    std::array<int32_t, 32> v32{};
    v16[31] = 0x1234;
    v32[0] = -2;
    const bytes aq = aq_reference_request(v16);
    ASSERT_EQ(aq.size(), 68u);
    EXPECT_EQ(bytes(aq.begin(), aq.begin() + 4), (bytes{18, 66, 0, 32}));
    EXPECT_EQ(aq[66], 0x12);
    EXPECT_EQ(aq[67], 0x34);
    const bytes aq32 = aq32_reference_request(v32);
    ASSERT_EQ(aq32.size(), 132u);
    EXPECT_EQ(bytes(aq32.begin(), aq32.begin() + 8), (bytes{59, 130, 0, 32, 0xFF, 0xFF, 0xFF, 0xFE}));
}

} // namespace
