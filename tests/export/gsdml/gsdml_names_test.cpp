// Names of one GSDML export: the DNS-compatible station name, the time code,
// the coded name and the two file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "export/gsdml/gsdml_names.h"
#include "tests/export/gsdml_cases.h"

namespace {

// The schema's DNS_CompatibleName pattern: dot-separated labels of 1..63
// letters, digits and '-', starting and ending with a letter or digit.
bool valid_station_name(const std::string& s)
{
    const auto alnum = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    };
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(s.find('.', start), s.size());
        const std::string label = s.substr(start, end - start);
        if (label.empty() || label.size() > 63 || !alnum(label.front()) || !alnum(label.back()))
            return false;
        for (char c : label)
            if (!alnum(c) && c != '-')
                return false;
        if (end == s.size())
            return true;
        start = end + 1;
    }
}

TEST(gsdml_dns_name, keeps_the_device_rules_and_yields_a_valid_station_name)
{
    const struct {
        std::string name, dns;
    } table[] = {
        {"rk7300", "rk7300"},
        {"RK7300 Line", "rk7300-line"},
        {"7_Test Unit", "h-test-unit"}, // only the first character is tested for a digit
        {"77", "h7"},
        {"a__b", "a--b"},
        {"a\"b&<c", "a-b--c"},
        {"-x-", "x"},
        {"..a..b.", "a.b"},
        {"a.-b-.c", "a.b.c"},
        {"_lead", "lead"},
        {"中文", "rk7300"}, // nothing left: the model prefix
        {"", "rk7300"},
        {"Ab中c", "ab-c"},
        {std::string("x\xFFy"), "x-y"},
    };
    for (const auto& row : table) {
        const std::string dns = gsdml_dns_name(row.name, "RK7300");
        EXPECT_EQ(dns, row.dns) << row.name;
        EXPECT_TRUE(valid_station_name(dns)) << dns;
    }
    EXPECT_EQ(gsdml_dns_name("", "RK8600"), "rk8600");
    // What the device's rules alone would give is no station name.
    for (const char* raw : {"h-test unit", "", "a\"b&<c", "-x-", "a..b"})
        EXPECT_FALSE(valid_station_name(raw)) << raw;
}

TEST(gsdml_time_crc, nine_fields_as_32_bit_little_endian_values)
{
    // 2024-01-02 03:04:05: CRC-16/MODBUS of the 36 bytes is 0x0A25, returned
    // with its bytes swapped.
    std::tm t = gsdml_cases::start_time();
    EXPECT_EQ(gsdml_time_crc(t), 0x250A);
    EXPECT_EQ(gsdml_time_crc(gsdml_cases::start_time()), gsdml_time_crc(t)); // same second, same code
    t.tm_isdst = 1;
    EXPECT_NE(gsdml_time_crc(t), 0x250A);
    t = gsdml_cases::start_time();
    t.tm_sec = -1; // a negative field is its two's complement, not cut to a byte
    std::tm u = gsdml_cases::start_time();
    u.tm_sec = 255;
    EXPECT_NE(gsdml_time_crc(t), gsdml_time_crc(u));
}

TEST(gsdml_names, coded_name_and_file_names)
{
    const std::tm t = gsdml_cases::start_time();
    EXPECT_EQ(gsdml_coded_name_u16(u"dev", false, 0x250A), u"dev");
    EXPECT_EQ(gsdml_coded_name_u16(u"dev", true, 0x250A), u"dev-250A");
    EXPECT_EQ(gsdml_xml_file_name(u"dev", false, 0x250A, t), "GSDML-V2.35-QUARVEL-dev-20240102.xml");
    EXPECT_EQ(gsdml_xml_file_name(u"7_Test Unit", true, 0x00AB, t), "GSDML-V2.35-QUARVEL-7_Test Unit-00AB-20240102.xml");
    EXPECT_EQ(gsdml_xml_file_name(u"", false, 0, t), "GSDML-V2.35-QUARVEL--20240102.xml");
    EXPECT_EQ(gsdml_dev_file_name(u"dev-250A"), "dev-250A.dev");
    // A name is never a path: separators and control characters cannot
    // lead out of the data folder.
    const std::string hostile = gsdml_xml_file_name(u"../../etc/x\\y\n", false, 0, t);
    EXPECT_EQ(hostile.find('/'), std::string::npos);
    EXPECT_EQ(hostile.find('\\'), std::string::npos);
    EXPECT_EQ(hostile.find('\n'), std::string::npos);
    EXPECT_EQ(gsdml_dev_file_name(u"..").find('/'), std::string::npos);
    EXPECT_EQ(gsdml_dev_file_name(u"a/b"), "a_b.dev");
}

TEST(gsdml_names, utf8_forms_are_cut_at_character_boundaries)
{
    const std::u16string chinese = gsdml_typed_name(gsdml_cases::chinese_name());
    EXPECT_EQ(chinese.size(), 31u);
    const std::string name8 = gsdml_name_utf8(chinese);
    EXPECT_EQ(name8.size(), 30u); // ten 3-byte characters
    EXPECT_EQ(name8, "深圳市夸尔威尔电子科");
    // The coded name holds the full name and the code; its UTF-8 form keeps
    // what fits in 31 bytes.
    const std::u16string coded = gsdml_coded_name_u16(chinese, true, 0x250A);
    EXPECT_EQ(coded.size(), 36u);
    EXPECT_EQ(gsdml_coded_name_utf8(coded), "深圳市夸尔威尔电子科");
    EXPECT_EQ(gsdml_coded_name_utf8(u"abcdefghijklmnopqrstuvwxyz01-250A"), "abcdefghijklmnopqrstuvwxyz01-25");
    EXPECT_EQ(gsdml_name_utf8(u"abcdefghijklmnopqrstuvwxyz0123"), "abcdefghijklmnopqrstuvwxyz0123"); // 30 bytes whole

    // The edit's 31 units never end in half a surrogate pair.
    std::u16string emoji(30, u'a');
    emoji += u"\U0001F600";
    EXPECT_EQ(gsdml_typed_name(emoji), std::u16string(30, u'a'));
    EXPECT_EQ(gsdml_typed_name(std::u16string(40, u'b')).size(), 31u);
}

TEST(gsdml_names, expansions_are_any_slot_code_network_module_or_channel)
{
    config_workspace ws = gsdml_cases::make_workspace(gsdml_cases::golden_cases()[0]);
    EXPECT_FALSE(gsdml_has_expansions(ws.config));
    cfg_profi_io(ws.config).set_u8(PIO_MEXT_TYPES + 5, 11);
    EXPECT_TRUE(gsdml_has_expansions(ws.config));
    cfg_profi_io(ws.config).set_u8(PIO_MEXT_TYPES + 5, 0);
    cfg_net_module(ws.config, 7).set_type(64);
    EXPECT_FALSE(gsdml_has_expansions(ws.config));
    cfg_net_module(ws.config, 7).set_type(59);
    EXPECT_TRUE(gsdml_has_expansions(ws.config));
    cfg_net_module(ws.config, 7).set_type(0);
    cfg_profi_io(ws.config).set_u16(PIO_RTU_COUNT, 1);
    EXPECT_TRUE(gsdml_has_expansions(ws.config));
}

} // namespace
