// A file name in a message is the path as typed: where the system's
// separator is a backslash (Windows) it is not doubled, whatever message
// carries it (a usage error, a problem line, a note, a source that could
// not be read). Control characters in it are still escaped.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files/files.h"
#include "tests/cli/rovd_program.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

TEST(RovdPathsInMessages, ShowTheSeparatorAsTheSystemWritesIt)
{
    testsupport::temp_dir dir;
    const fs::path missing = dir.path() / "sub" / "missing.dev";
    const fs::path plain = dir.path() / "plain.txt";
    testsupport::write_file(plain, "words\n");
    const fs::path xml = dir.path() / "GSDML-V2.35-QUARVEL-unit-20240102.xml";
    testsupport::write_file(xml, "<?xml version=\"1.0\"?>\n<ISO15745Profile/>\n");
    const fs::path dev = write_dev(dir.path() / "unit.dev", factory_workspace().config);
    const fs::path no_schemas = dir.path() / "empty";
    fs::create_directories(no_schemas);
    const std::vector<std::string> env{"ROVD_SCHEMA_DIR=" + no_schemas.string()};
    const struct {
        const char* what;
        std::vector<std::string> args;
        fs::path named; // the path the message names
        bool on_stdout;
    } cases[] = {
        {"a source that cannot be read", {"show", path_utf8(missing)}, missing, false},
        {"a set on a file that is not there", {"set", path_utf8(missing), "basic.device_name=x"}, missing, false},
        {"an export folder that is a file", {"export", "gsdml", path_utf8(dev), "-o", path_utf8(plain)}, plain, false},
        {"a check's problem line", {"check", path_utf8(plain)}, plain, true},
        {"a check's note", {"check", path_utf8(xml), "--no-validate"}, xml, false},
        {"a check without its schemas", {"check", path_utf8(xml)}, xml, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = rovd(c.args, env);
        const std::string& said = c.on_stdout ? r.out : r.err;
        EXPECT_NE(said.find(path_utf8(c.named)), std::string::npos) << said;
        if (fs::path::preferred_separator == '\\') {
            EXPECT_EQ(said.find("\\\\"), std::string::npos) << said;
        }
    }
}

} // namespace
} // namespace clitest
