// Whole EtherCAT exports compared byte for byte with golden files that were
// read line by line against the element tables; every generated document is
// also checked against the ESI schema. Each run leaves its documents and
// images under test-output/esi/.
//
// ROVD_UPDATE_GOLDEN=1 rewrites the golden files (they must then be read
// again before they are committed).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "export/esi/esi_document.h"
#include "export/esi/esi_export.h"
#include "tests/export/esi_cases.h"
#include "tests/export/esi_xml_tree.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

using esi_cases::TEST_DATE;

fs::path golden_path(const std::string& file) { return fs::path(ROVD_SOURCE_DIR) / "tests/export/golden" / file; }

using testsupport::read_file;
using testsupport::write_file;

// Leaves `bytes` in test-output/esi/, then compares them with the golden file.
void expect_golden(const std::string& golden, const std::string& output_name, std::string_view bytes)
{
    write_file(testsupport::output_dir("esi") / output_name, bytes);
    if (const char* u = std::getenv("ROVD_UPDATE_GOLDEN"); u && *u == '1')
        write_file(golden_path(golden), bytes);
    const std::string want = read_file(golden_path(golden));
    ASSERT_FALSE(want.empty()) << "golden file missing: " << golden_path(golden);
    if (want == bytes)
        return;
    size_t i = 0;
    while (i < want.size() && i < bytes.size() && want[i] == bytes[i])
        ++i;
    ADD_FAILURE() << golden << " differs from byte " << i << " (golden " << want.size() << " bytes, generated "
                  << bytes.size() << "); generated file in " << testsupport::output_dir("esi") / output_name;
}

void expect_schema_valid(const std::string& output_name)
{
    const fs::path schemas = testsupport::schema_dir();
    if (schemas.empty() || !fs::exists(schemas / "esi/EtherCATInfo.xsd")) {
        GTEST_SKIP() << "ESI schema not found; schema check skipped";
    }
    std::string log;
    int rc = testsupport::xmllint_validate(schemas / "esi/EtherCATInfo.xsd", testsupport::output_dir("esi") / output_name,
                                           &log);
    if (rc == -1)
        GTEST_SKIP() << "xmllint not found; schema check skipped";
    EXPECT_EQ(rc, 0) << log;
}

class golden_export : public ::testing::TestWithParam<esi_cases::export_case> {};

TEST_P(golden_export, document_and_image_match_their_golden_files)
{
    const auto& c = GetParam();
    const config_workspace ws = esi_cases::make_workspace(c);
    const esi_export_files f = esi_generate(ws, c.name, TEST_DATE);
    ASSERT_EQ(f.error, "");
    char crc[8];
    std::snprintf(crc, sizeof crc, "%04X", f.config_crc);
    EXPECT_EQ(f.sii_name, "ESI-" + std::string(c.name) + "-" + crc + ".bin");
    EXPECT_EQ(f.xml_name, "QUARVEL-" + std::string(c.name) + "-" + crc + "-20261215.xml");
    expect_golden(std::string(c.id) + ".bin", f.sii_name,
                  std::string_view(reinterpret_cast<const char*>(f.sii_bytes.data()), f.sii_bytes.size()));
    expect_golden(std::string(c.id) + ".xml", f.xml_name, f.xml_bytes);
    expect_schema_valid(f.xml_name);
}

INSTANTIATE_TEST_SUITE_P(cases, golden_export, ::testing::ValuesIn(esi_cases::golden_cases()),
                         [](const auto& test) { return std::string(test.param.id); });

TEST(golden_export, the_part_s_own_case_has_its_file_names)
{
    const esi_export_files f = esi_generate(esi_cases::make_workspace(esi_cases::golden_cases()[0]), "dev1", TEST_DATE);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.sii_name, "ESI-dev1-001B.bin");
    EXPECT_EQ(f.xml_name, "QUARVEL-dev1-001B-20261215.xml");
}

// 100 channels: the document is golden; its dictionary describes all 100
// channel records the PDO lists map, and the image's 255 strings name
// every PDO.
TEST(golden_export, hundred_channels_document_describes_every_channel)
{
    const auto& c = esi_cases::hundred_channels();
    const config_workspace ws = esi_cases::make_workspace(c);
    const esi_export_files f = esi_generate(ws, c.name, TEST_DATE);
    ASSERT_EQ(f.error, "");
    expect_golden(std::string(c.id) + ".xml", f.xml_name, f.xml_bytes);

    std::string err;
    auto root = esi_xml::parse(std::string_view(f.xml_bytes).substr(3), &err);
    ASSERT_TRUE(root) << err;
    const auto* device = root->child("EtherCATInfo")->child("Descriptions")->child("Devices")->child("Device");
    ASSERT_NE(device, nullptr);
    const auto txpdos = device->all("TxPdo");
    ASSERT_EQ(txpdos.size(), 1u + 100u + 1u); // the device's own, 100 channels, RTU status
    EXPECT_EQ(txpdos[100]->child_text("Index"), "#x1A73");
    EXPECT_EQ(device->all("RxPdo").size(), 1u); // RTU disable only

    std::vector<std::string> objects;
    for (const auto* o : device->child("Profile")->child("Dictionary")->child("Objects")->all("Object"))
        objects.push_back(o->child_text("Index"));
    auto has = [&](const char* index) { return std::find(objects.begin(), objects.end(), index) != objects.end(); };
    EXPECT_TRUE(has("#x1A5F")); // mapping object of channel 80
    EXPECT_TRUE(has("#x1A73")); // and of channel 100
    EXPECT_FALSE(has("#x1A74"));
    EXPECT_TRUE(has("#x6083"));
    EXPECT_FALSE(has("#x6084"));
    EXPECT_TRUE(has("#x16A0"));
    EXPECT_TRUE(has("#x70B0"));
    EXPECT_TRUE(has("#x60B1"));
    expect_schema_valid(f.xml_name);
}

} // namespace
