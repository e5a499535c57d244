// rovd's manual page as the build writes it (rovd __man): the commands it
// lists are exactly those `rovd help` lists, each with the usage the help
// shows, in plain man(7) markup (troff itself reads it in
// posix/rovd_man_page_render_test.cpp).
#include <gtest/gtest.h>

#include <set>

#include "tests/cli/rovd_man_page.h"

namespace clitest {
namespace {

// The tags of the COMMANDS section, the alternatives of one entry (.TQ)
// joined as the help joins them.
std::vector<std::string> man_usages(const std::string& page)
{
    const std::vector<std::string> lines = page_lines(page);
    std::vector<std::string> usages;
    bool in_commands = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind(".SH ", 0) == 0)
            in_commands = lines[i] == ".SH COMMANDS";
        if (!in_commands || i + 1 == lines.size())
            continue;
        if (lines[i] == ".TP")
            usages.push_back(roff_plain(lines[i + 1]));
        else if (lines[i] == ".TQ" && !usages.empty())
            usages.back() += " | " + roff_plain(lines[i + 1]);
    }
    return usages;
}

TEST(RovdManPage, ListsExactlyTheCommandsOfTheHelpWithTheirUsage)
{
    const std::vector<std::string> help = help_usages();
    ASSERT_GE(help.size(), 10u);
    EXPECT_EQ(man_usages(man_page()), help);
    // The page comes from the table, not from a copy: a command's help
    // text is in it (its line breaks aside).
    const auto show = rovd({"help", "show"});
    const std::string first = page_lines(show.out).at(3); // after usage, summary and a blank line
    ASSERT_FALSE(first.empty()) << show.out;
    const std::string page = man_page();
    std::string page_text;
    for (const std::string& l : page_lines(page))
        page_text += roff_plain(l) + "\n";
    EXPECT_NE(page_text.find(first.substr(0, first.find('`'))), std::string::npos) << first;
}

// The markup: every request one of man(7)'s, every minus sign escaped (a
// bare '-' prints as a hyphen, and options are typed with the minus), and
// nothing but ASCII (troff reads bytes, not UTF-8).
TEST(RovdManPage, MarkupIsPlainManMacros)
{
    const std::set<std::string> requests = {".TH", ".SH", ".TP", ".TQ", ".B", ".BR", ".I", ".br", ".PP", ".nf", ".fi"};
    const std::string page = man_page();
    ASSERT_EQ(page.rfind(".TH ROVD 1 ", 0), 0u) << page.substr(0, 80);
    size_t n = 0;
    for (const std::string& l : page_lines(page)) {
        ++n;
        for (const char c : l)
            EXPECT_TRUE(c >= 0x20 && c < 0x7f) << "line " << n << ": " << l;
        if (!l.empty() && (l[0] == '.' || l[0] == '\'')) {
            EXPECT_TRUE(requests.count(l.substr(0, l.find(' ')))) << "line " << n << ": " << l;
        }
        if (l.rfind(".TH ", 0) == 0)
            continue; // its date
        for (size_t at = l.find('-'); at != std::string::npos; at = l.find('-', at + 1))
            EXPECT_TRUE(at > 0 && l[at - 1] == '\\') << "line " << n << ": " << l;
    }
}

} // namespace
} // namespace clitest
