// Whole GSDML documents compared byte for byte (byte-order mark, CR LF) with
// golden files that were read line by line against the element definitions.
// Each document is also validated against the GSDML V2.35 schema and checked
// for its structure. Every run leaves its documents under test-output/gsdml/.
//
// ROVD_UPDATE_GOLDEN=1 rewrites the golden files; they must then be read again
// before they are committed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "export/gsdml/gsdml_document.h"
#include "platform/files/files.h"
#include "tests/export/gsdml_cases.h"
#include "tests/export/gsdml_check.h"
#include "tests/test_support.h"

namespace {

namespace fs = std::filesystem;

fs::path golden_dir() { return fs::path(ROVD_SOURCE_DIR) / "tests/export/golden"; }

using testsupport::read_file;
using testsupport::write_file;

class gsdml_golden : public ::testing::TestWithParam<gsdml_cases::gsdml_case> {};

TEST_P(gsdml_golden, document_matches_golden_validates_and_is_consistent)
{
    const auto& c = GetParam();
    config_workspace ws = gsdml_cases::make_workspace(c);
    const gsdml_result r = gsdml_generate(ws, gsdml_cases::request(c));
    ASSERT_TRUE(r.ok) << r.status;
    const fs::path out = gsdml_check::leave_output(r.doc.xml_file_name, r.doc.bytes);

    const fs::path golden = golden_dir() / (std::string(c.id) + ".xml");
    if (const char* u = std::getenv("ROVD_UPDATE_GOLDEN"); u && *u == '1')
        write_file(golden, r.doc.bytes);
    const std::string want = read_file(golden);
    ASSERT_FALSE(want.empty()) << "golden file missing: " << golden;
    if (want != r.doc.bytes) {
        size_t i = 0;
        while (i < want.size() && i < r.doc.bytes.size() && want[i] == r.doc.bytes[i])
            ++i;
        ADD_FAILURE() << c.id << " differs from byte " << i << " (golden " << want.size() << " bytes, generated "
                      << r.doc.bytes.size() << "); generated file: " << out;
    }

    gsdml_check::expect_sound(out, r.doc.bytes);
}

INSTANTIATE_TEST_SUITE_P(cases, gsdml_golden, ::testing::ValuesIn(gsdml_cases::golden_cases()),
                         [](const auto& test) { return std::string(test.param.id); });

// The goldens are found through the source folder the build passes in, not
// through the working directory the test happens to run in.
TEST(gsdml_golden_files, are_located_through_the_source_folder)
{
    EXPECT_TRUE(fs::path(ROVD_SOURCE_DIR).is_absolute());
    for (const auto& c : gsdml_cases::golden_cases())
        EXPECT_TRUE(fs::is_regular_file(golden_dir() / (std::string(c.id) + ".xml"))) << c.id;
}

} // namespace
