// The schema check the export tests lean on can fail: a document the
// schema refuses and one that is not XML at all are refused, on Linux by
// xmllint and on Windows by rovd's own validation. (A check that passed
// everything would let every export case pass with it.)
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "tests/test_support.h"

namespace {

TEST(SchemaValidation, RefusesWhatTheSchemaRefuses)
{
    const std::filesystem::path schemas = testsupport::schema_dir();
    struct refused_case {
        const char* xsd;
        const char* name;
        const char* text;
        const char* says; // libxml2's words, in xmllint's output and rovd's alike
    };
    const refused_case cases[] = {
        // The right root with none of what the schema asks for inside.
        {"gsdml/GSDML-DeviceProfile-v2.35.xsd", "empty_profile.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ISO15745Profile "
         "xmlns=\"http://www.profibus.com/GSDML/2003/11/DeviceProfile\"/>\n",
         "Missing child element"},
        {"esi/EtherCATInfo.xsd", "wrong_child.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<EtherCATInfo><NoSuchElement/></EtherCATInfo>\n",
         "This element is not expected"},
        // Not well-formed.
        {"esi/EtherCATInfo.xsd", "unclosed.xml", "<?xml version=\"1.0\"?>\n<EtherCATInfo>\n", "Premature end of data"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path xsd = schemas / c.xsd;
        if (schemas.empty() || !std::filesystem::exists(xsd))
            GTEST_SKIP() << "schemas not found; schema check skipped";
        const std::filesystem::path file = testsupport::output_dir("schema-validation") / c.name;
        testsupport::write_file(file, c.text);
        std::string log;
        const int rc = testsupport::xmllint_validate(xsd, file, &log);
        if (rc == -1)
            GTEST_SKIP() << "xmllint not found; schema check skipped";
        // Refused for what is wrong with it, not for being unreadable.
        EXPECT_NE(rc, 0) << log;
        EXPECT_NE(log.find(c.says), std::string::npos) << log;
    }
}

} // namespace
