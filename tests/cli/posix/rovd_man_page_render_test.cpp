// rovd's manual page through troff, where it is installed: no warning of
// any kind, and the rendered page names every command and the sections a
// reader looks for.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/cli/rovd_man_page.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// troff itself: no warning of any kind, and the rendered page names every
// command and the sections a reader looks for.
TEST(RovdManPage, RendersWithoutWarnings)
{
    const fs::path groff = "/usr/bin/groff";
    if (!fs::exists(groff))
        GTEST_SKIP() << "no groff here";
    testsupport::temp_dir dir;
    const fs::path page = dir.path() / "rovd.1";
    testsupport::write_file(page, man_page());
    const auto check = testsupport::run_program({groff.string(), "-ww", "-z", "-man", page.string()}, {"LC_ALL=C"});
    EXPECT_EQ(check.status, 0);
    EXPECT_EQ(check.err, "");
    const auto text = testsupport::run_program({groff.string(), "-ww", "-man", "-Tutf8", "-P-c", "-P-b", "-P-u", page.string()},
                                               {"LC_ALL=C", "MANWIDTH=", "COLUMNS="});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    for (const char* heading : {"NAME", "SYNOPSIS", "COMMANDS", "OPTIONS", "ENVIRONMENT", "EXIT STATUS", "EXAMPLES"})
        EXPECT_NE(text.out.find(std::string("\n") + heading + "\n"), std::string::npos) << heading;
    // troff spreads the words of a full line: one blank between them.
    std::string words;
    for (const char c : text.out)
        if (c != ' ' || words.empty() || (words.back() != ' ' && words.back() != '\n'))
            words += c;
    for (const std::string& usage : help_usages()) {
        const std::string command = usage.substr(0, usage.find(' ', 5));
        EXPECT_NE(words.find("\n" + command), std::string::npos) << command;
    }
}

} // namespace
} // namespace clitest
