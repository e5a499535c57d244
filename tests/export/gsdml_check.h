// The checks every generated GSDML document of the tests passes: it is left
// in test-output/gsdml/ for anyone to open, its structure is sound, and it
// validates against the GSDML V2.35 schema (skipped with a message where the
// schema or xmllint is absent).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "tests/export/gsdml_structure.h"
#include "tests/test_support.h"

namespace gsdml_check {

inline std::filesystem::path leave_output(const std::string& file_name, const std::string& bytes)
{
    const std::filesystem::path out = testsupport::output_dir("gsdml") / file_name;
    EXPECT_EQ(atomic_replace(out, bytes.data(), bytes.size()), 1) << out;
    return out;
}

inline void expect_sound(const std::filesystem::path& out, const std::string& bytes)
{
    for (const std::string& p : gsdml_structure::problems(bytes))
        ADD_FAILURE() << out.filename() << ": " << p;
    const std::filesystem::path schemas = testsupport::schema_dir();
    const std::filesystem::path xsd = schemas / "gsdml/GSDML-DeviceProfile-v2.35.xsd";
    if (schemas.empty() || !std::filesystem::exists(xsd))
        GTEST_SKIP() << "GSDML schema not found; schema check skipped";
    std::string log;
    const int rc = testsupport::xmllint_validate(xsd, out, &log);
    if (rc == -1)
        GTEST_SKIP() << "xmllint not found; schema check skipped";
    EXPECT_EQ(rc, 0) << log;
}

} // namespace gsdml_check
