// The export as a whole where the settings could break its files: a
// document that cannot be completed, description names too long for the
// document or holding markup, and names that are no safe file name.
#include <gtest/gtest.h>

#include <string>

#include "export/esi/esi_document.h"
#include "export/esi/esi_export.h"
#include "tests/export/esi_cases.h"

namespace {

using esi_cases::TEST_DATE;

TEST(esi_export, a_document_that_cannot_be_completed_fails_with_a_status_text)
{
    const config_workspace ws = esi_cases::make_workspace(esi_cases::golden_cases()[0]);
    const esi_export_files whole = esi_generate(ws, "dev1", TEST_DATE);
    ASSERT_EQ(whole.error, "");
    esi_cases::keep_output(whole);
    for (size_t limit : {size_t{1000}, whole.xml_bytes.size() - 1}) {
        SCOPED_TRACE(limit);
        const esi_export_files f = esi_generate(ws, "dev1", TEST_DATE, limit);
        EXPECT_EQ(f.error, "ESI Failed: XML document too large");
        EXPECT_TRUE(f.xml_bytes.empty());
        EXPECT_TRUE(f.sii_bytes.empty());
        EXPECT_TRUE(f.xml_name.empty());
    }
    // Exactly the room it needs is enough, and gives the same bytes.
    const esi_export_files exact = esi_generate(ws, "dev1", TEST_DATE, whole.xml_bytes.size());
    EXPECT_EQ(exact.error, "");
    EXPECT_TRUE(exact.xml_bytes == whole.xml_bytes);
}

TEST(esi_export, the_description_name_is_cut_at_a_character_boundary_and_escaped)
{
    struct row {
        std::string field;
        std::string in_document;
    };
    const std::string ae = "\xC3\xA4"; // two bytes
    std::string fifteen_ae;
    for (int i = 0; i < 15; ++i)
        fifteen_ae += ae;
    const std::vector<row> rows = {
        {"dev1", "dev1"},
        {std::string(31, 'x'), std::string(30, 'x')},
        // (std::string on the left: a literal + temporary made GCC 12 warn of an overlap that cannot happen)
        {"x" + fifteen_ae, std::string("x") + fifteen_ae.substr(0, 28)}, // 31 bytes: the 15th character would end at byte 31
        {fifteen_ae, fifteen_ae},                            // 30 bytes: taken whole
        {"a&b<c>", "a&amp;b&lt;c&gt;"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        EXPECT_LE(esi_description_name(r.field).size(), 30u);
        const esi_export_files f = esi_generate(esi_cases::make_workspace(esi_cases::golden_cases()[0]), r.field, TEST_DATE);
        ASSERT_EQ(f.error, "");
        esi_cases::keep_output(f);
        EXPECT_NE(f.xml_bytes.find("<Name LcId=\"1033\">" + r.in_document + "-001B</Name>"), std::string::npos);
        // Object 0x1008 carries the same bytes, unescaped, as hex.
        std::string raw(esi_description_name(r.field));
        std::string hex;
        for (unsigned char ch : raw) {
            static const char digits[] = "0123456789ABCDEF";
            hex += digits[ch >> 4];
            hex += digits[ch & 15];
        }
        // Built by appending: a literal + temporary string made GCC 12
        // warn (-Wrestrict) about an overlap that cannot happen.
        std::string type = "<Type>STRING(";
        type += std::to_string(raw.size());
        type += ")</Type>";
        EXPECT_NE(f.xml_bytes.find(type), std::string::npos);
        EXPECT_NE(f.xml_bytes.find("<DefaultData>" + hex + "</DefaultData>"), std::string::npos);
    }
}

TEST(esi_export, file_names_are_one_safe_component)
{
    struct row {
        const char* field;
        const char* bin;
        const char* xml;
    };
    const row rows[] = {
        {"dev1", "ESI-dev1-001B.bin", "QUARVEL-dev1-001B-20261215.xml"},
        {"../up", "ESI-.._up-001B.bin", "QUARVEL-.._up-001B-20261215.xml"},
        {"a\\b\tc", "ESI-a_b_c-001B.bin", "QUARVEL-a_b_c-001B-20261215.xml"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.field);
        const esi_export_files f = esi_generate(esi_cases::make_workspace(esi_cases::golden_cases()[0]), r.field, TEST_DATE);
        ASSERT_EQ(f.error, "");
        esi_cases::keep_output(f);
        EXPECT_EQ(f.sii_name, r.bin);
        EXPECT_EQ(f.xml_name, r.xml);
    }
    EXPECT_EQ(esi_xml_file_name("n", 0xABCD, {2027, 1, 5}), "QUARVEL-n-ABCD-20270105.xml");
}

} // namespace
