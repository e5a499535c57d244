// rovd's manual page as the build writes it (rovd __man): the commands it
// lists are exactly those `rovd help` lists, each with the usage the help
// shows; its markup is one that troff reads without a warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/cli/rovd_program.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> page_lines(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < s.size();) {
        const size_t nl = std::min(s.find('\n', at), s.size());
        out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

// A line of roff as a reader sees its characters: font changes and the
// zero-width guard dropped, the escaped minus and backslash as themselves.
std::string roff_plain(const std::string& roff)
{
    std::string o;
    for (size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] != '\\' || i + 1 == roff.size()) {
            o += roff[i];
            continue;
        }
        const char e = roff[++i];
        if (e == 'f' && i + 1 < roff.size())
            ++i; // \fB, \fI, \fR
        else if (e == '-')
            o += '-';
        else if (e == 'e')
            o += '\\';
        else if (e != '&')
            o += std::string("\\") + e; // left for the comparison to show
    }
    return o;
}

// The usage lines of `rovd help`, in its order.
std::vector<std::string> help_usages()
{
    const auto r = rovd({"help"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> usages;
    for (const std::string& l : page_lines(r.out))
        if (l.rfind("  rovd ", 0) == 0)
            usages.push_back(l.substr(2));
    return usages;
}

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

std::string man_page()
{
    const auto r = rovd({"__man"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.out;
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
