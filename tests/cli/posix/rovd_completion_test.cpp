// The shell's completion of rovd: the script the package installs, run in
// bash as a Tab runs it, against the real program, for partial command
// lines; the words it offers against the words wanted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "tests/cli/rovd_program.h"
#include "tests/test_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// COMPREPLY after a Tab at the end of `line`, typed in `cwd`, one word a line.
testsupport::program_result completed(const std::string& line, const fs::path& cwd)
{
    const std::string script =
        "cd \"$CWD\" || exit 9\n"
        "source \"$SCRIPT\" || exit 9\n"
        "COMP_LINE=$LINE; COMP_POINT=${#COMP_LINE}\n"
        // The shell's words: split at blanks and after an '=', as bash's
        // word breaks split them.
        "cur=${LINE##*[ =]}; [[ $LINE == *= ]] && cur='='\n"
        "COMP_WORDS=(rovd \"$cur\"); COMP_CWORD=1\n"
        "_rovd || exit 8\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const std::string bin = fs::path(ROVD_CLI_PROGRAM).parent_path().string();
    return testsupport::run_program_fed({"/bin/bash", "--norc", "-c", script},
                                        {"PATH=" + bin + ":/usr/bin:/bin", "CWD=" + cwd.string(),
                                         "SCRIPT=" ROVD_COMPLETION_SCRIPT, "LINE=" + line, "LC_ALL=C"},
                                        std::chrono::seconds(60), std::string());
}

std::vector<std::string> lines_of(const std::string& s)
{
    std::vector<std::string> out;
    for (size_t at = 0; at < s.size();) {
        const size_t nl = std::min(s.find('\n', at), s.size());
        if (nl > at)
            out.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return out;
}

TEST(RovdCompletion, OffersTheWordsOfTheCommandTable)
{
    if (!fs::exists("/bin/bash"))
        GTEST_SKIP() << "no bash here";
    testsupport::temp_dir dir;
    fs::create_directory(dir.path() / "out");
    std::ofstream(dir.path() / "unit.dev") << "x";
    std::ofstream(dir.path() / "other.txt") << "x";
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"rovd ex", {"export"}},
        {"rovd re", {"read", "reboot"}},
        {"rovd he", {"help"}},
        {"rovd help ch", {"check"}},
        {"rovd help fi", {"fields"}},
        {"rovd console 127.0.0.2 --print ", {"arp", "ethernet", "modbus-off", "modbus-on"}},
        {"rovd console 127.0.0.2 --print m", {"modbus-off", "modbus-on"}},
        {"rovd --lang ", {"en", "zh"}},
        {"rovd show unit.dev --lang=", {"=en", "=zh"}},
        {"rovd listen --then ", {"console", "inventory", "version"}},
        {"rovd listen --then=i", {"inventory"}},
        {"rovd export ", {"esi", "gsdml"}},
        {"rovd export g", {"gsdml"}},
        {"rovd export gsdml un", {"unit.dev"}},
        {"rovd export gsdml unit.dev -o o", {"out"}}, // a folder
        {"rovd export gsdml unit.dev --v", {"--validate"}},
        {"rovd set unit.dev basic.device_n", {"basic.device_name="}},
        {"rovd set unit.dev basic.device_name=x wan.ip_add", {"wan.ip_address="}},
        {"rovd set u", {"unit.dev"}},
        {"rovd inventory --c", {"--csv"}},
        {"rovd inventory 127.0.0.2 --j", {"--jobs", "--json"}},
        {"rovd --vers", {"--version"}},
        {"rovd read 127.0.0.2 --password-file u", {"unit.dev"}},
        {"rovd version ", {}}, // an address: nothing to offer
        {"rovd nosuch ", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const auto r = completed(c.line, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(lines_of(r.out), c.words) << r.out;
    }
}

// Every command of the table is offered, and nothing else: no word of a
// description, no program name.
TEST(RovdCompletion, TheCommandsAreThoseTheHelpShows)
{
    if (!fs::exists("/bin/bash"))
        GTEST_SKIP() << "no bash here";
    testsupport::temp_dir dir;
    const auto r = completed("rovd ", dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> offered = lines_of(r.out);
    const std::string help = rovd({"help"}).out;
    std::set<std::string> in_help;
    for (size_t at = help.find("\n  rovd "); at != std::string::npos; at = help.find("\n  rovd ", at + 1)) {
        const size_t start = at + 8;
        in_help.insert(help.substr(start, help.find_first_of(" \n", start) - start));
    }
    in_help.erase("--version");
    EXPECT_EQ(std::set<std::string>(offered.begin(), offered.end()), in_help) << r.out;
    EXPECT_EQ(offered.size(), in_help.size());
    EXPECT_TRUE(in_help.count("export") && in_help.count("inventory") && in_help.count("help")) << help;
}

// The values offered come from the usage the help shows; the command takes
// each of them, and refuses one that is not offered.
TEST(RovdCompletion, EachOfferedValueIsOneTheCommandTakes)
{
    if (!fs::exists("/bin/bash"))
        GTEST_SKIP() << "no bash here";
    testsupport::temp_dir dir;
    // Nothing listens on 127.0.0.9: a value taken ends in a failed
    // connection (exit status 1), a value refused in a usage error (2).
    const auto offered = completed("rovd console 127.0.0.9 --print ", dir.path());
    ASSERT_EQ(offered.status, 0) << offered.err;
    const std::vector<std::string> values = lines_of(offered.out);
    ASSERT_EQ(values.size(), 4u) << offered.out;
    for (const std::string& v : values) {
        SCOPED_TRACE(v);
        const auto r = rovd({"console", "127.0.0.9", "--print", v});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.err.find("--print takes"), std::string::npos) << r.err;
    }
    const auto bogus = rovd({"console", "127.0.0.9", "--print", "bogus"});
    EXPECT_EQ(bogus.status, 2) << bogus.err;
    EXPECT_NE(bogus.err.find("--print takes"), std::string::npos) << bogus.err;
}

} // namespace
} // namespace clitest
