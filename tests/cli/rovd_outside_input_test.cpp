// What rovd makes of text and files from outside, run as the real program:
// a replaced .dev keeps its mode, names from a file reach the terminal
// escaped and the JSON as JSON, values that a page would wrap or cut are
// refused unless --as-page, and a password file others can read is not read.
#include <gtest/gtest.h>

#include "cli/cli_targets.h"
#include "config/image_fields.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "tests/cli/rovd_program.h"
#include "tests/system_support.h"

namespace clitest {
namespace {

namespace fs = std::filesystem;

// Only the permission bits are kept, so the result compares directly with octal literals such as
// 0644.
unsigned mode_of(const fs::path& p)
{
    std::error_code ec;
    const fs::perms m = fs::status(p, ec).permissions();
    EXPECT_FALSE(ec) << p;
    return static_cast<unsigned>(m & fs::perms::mask);
}

// chmod(2): 0 when the mode was set.
int set_mode(const fs::path& p, unsigned mode)
{
    std::error_code ec;
    // replace sets exactly the given bits rather than adding them to the current mode.
    fs::permissions(p, static_cast<fs::perms>(mode), fs::perm_options::replace, ec);
    return ec ? -1 : 0;
}

// A strict JSON parser's verdict (Python's json module: no raw control
// characters in strings, the whole input UTF-8); empty when it is JSON.
std::string json_problem(const std::string& text)
{
    // The text goes to a file byte for byte, and Python decodes it as UTF-8 before parsing, so
    // both bad bytes and bad JSON give a nonzero exit; that exit's output becomes the message.
    const testsupport::temp_dir d;
    const fs::path f = d.path() / "out.json";
    std::ofstream(f, std::ios::binary) << text;
    const auto r = testsupport::run_program(
        {"/usr/bin/python3", "-c",
         "import sys, json\n"
         "try:\n    json.loads(open(sys.argv[1], 'rb').read().decode('utf-8'))\n"
         "except Exception as e:\n    print(e); sys.exit(1)\n",
         f.string()});
    return r.status == 0 ? std::string() : "not JSON: " + r.out + r.err;
}

// Whether json_problem has its parser here: a Windows build run under
// Wine, or on Windows, finds no /usr/bin/python3.
bool json_parser_runs()
{
    // Probed once per process and kept in a static, since every JSON test asks.
    static const bool runs = testsupport::run_program({"/usr/bin/python3", "-c", "pass"}).status == 0;
    return runs;
}

// Whether file names here may hold control characters and bytes that are
// not UTF-8 (POSIX names are bytes; Windows names are UTF-16 text without
// controls).
bool names_are_any_bytes(const fs::path& dir)
{
    // A name with an ESC and a 0xFF byte; it counts as kept only if it was made, path_utf8 returns
    // the same bytes, and it exists. It is removed either way.
    const fs::path probe = dir / "probe\x1b\xff";
    const bool made = static_cast<bool>(std::ofstream(probe));
    std::error_code ec;
    const bool kept = made && path_utf8(probe) == probe.string() && fs::exists(probe, ec);
    fs::remove(probe, ec);
    return kept;
}

// True when no byte of `text` below 0x20 but LF, nor DEL, would reach a
// terminal.
bool terminal_safe(const std::string& text)
{
    // LF is allowed because output comes in lines; tab and CR count as unsafe, so escaping must
    // cover them too.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            return false;
    return true;
}

// Counts LF bytes only, so a last line without LF is not counted.
size_t line_count(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

class RovdOutsideInput : public ::testing::Test {
protected:
    fs::path dev_named(const std::string& name, const std::string& file = "unit.dev")
    {
        device_config cfg = factory_workspace().config;
        // Straight into the field's bytes, as a .dev from elsewhere may hold them.
        std::fill_n(cfg.raw.begin() + CFG_NAME, CFG_NAME_SIZE, 0);
        std::copy(name.begin(), name.end(), cfg.raw.begin() + CFG_NAME);
        return write_dev(dir.path() / file, cfg);
    }
    testsupport::temp_dir dir;
};

TEST_F(RovdOutsideInput, SetKeepsTheModeOfTheFileItReplacesAndMakesANewDevPrivate)
{
    if (!testsupport::posix_file_modes())
        GTEST_SKIP() << "files have no POSIX modes here";
    const fs::path p = dev_named("unit");
    // Each mode is ORed with 0200 so the owner can write; 0400 is tried as 0600.
    for (const unsigned mode : {0600u, 0640u, 0604u, 0644u, 0400u}) {
        SCOPED_TRACE(testing::Message() << std::oct << mode);
        ASSERT_EQ(set_mode(p, mode | 0200), 0);
        const auto r = rovd({"set", p.string(), "basic.device_name=z"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(mode_of(p), mode | 0200);
    }
    // A new file holds the device's passwords: the owner's alone, whatever
    // the umask lets through.
    const fs::path fresh = dir.path() / "fresh.dev";
    // Written with -o to a path that does not exist yet; it must come out 0600.
    const auto r = rovd({"set", p.string(), "basic.device_name=y", "-o", fresh.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of(fresh), 0600u);
}

TEST_F(RovdOutsideInput, TextFromAFileIsShownEscapedOnEveryHumanOutput)
{
    const struct {
        const char* what;
        std::string name;
        std::string shown;
    } cases[] = {
        {"terminal title and clear", "a\x1b]0;pwned\x07\x1b[2J", "a\\x1b]0;pwned\\x07\\x1b[2J"},
        {"a false line", "x\nwan.ip_mode: StaticIP", "x\\nwan.ip_mode: StaticIP"},
        {"tab, CR, backslash", "a\tb\rc\\d", "a\\tb\\rc\\\\d"},
        {"not UTF-8", "ab\xff\xfe", "ab\\xff\\xfe"},
        {"C1 control in UTF-8", "a\xc2\x9b" "2J", "a\\u009b2J"},
        {"Chinese stays", "设备一", "设备一"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = dev_named(c.name);
        const auto show = rovd({"show", p.string()});
        ASSERT_EQ(show.status, 0) << show.err;
        EXPECT_TRUE(terminal_safe(show.out));
        // One line per field even when the name holds an LF: the "a false line" case must not add
        // a line.
        EXPECT_EQ(line_count(show.out), image_fields().size());
        EXPECT_NE(show.out.find("basic.device_name: " + c.shown + "\n"), std::string::npos) << show.out.substr(0, 200);

        // diff of a plain name against the hostile one exits 1 because they differ, and the
        // hostile side must appear escaped after the arrow.
        const fs::path other = dev_named("plain", "other.dev");
        const auto diff = rovd({"diff", other.string(), p.string()});
        EXPECT_EQ(diff.status, 1) << diff.err;
        EXPECT_TRUE(terminal_safe(diff.out));
        EXPECT_NE(diff.out.find("basic.device_name: plain -> " + c.shown + "\n"), std::string::npos) << diff.out;
    }
}

TEST_F(RovdOutsideInput, FileNamesAndCellsInMessagesAreEscapedAndCut)
{
    const std::string hostile = "127.0.0.2\x1b]0;pwned\x07\x1b[2J";
    const std::string csv_file = (dir.path() / "targets.csv").string();
    const fs::path tmpl = dev_named("t");
    const struct {
        const char* what;
        std::string csv;
        std::string err_has;
    } cases[] = {
        {"control characters in an address", "address\n" + hostile + "\n",
         "127.0.0.2\\x1b]0;pwned\\x07\\x1b[2J: not an IPv4 address"},
        {"a 100000-digit address", "address\n" + std::string(100000, '7') + "\n",
         std::string(40, '7') + "... (100000 bytes): not an IPv4 address"},
        {"a field name with a bell", "address,basic.\x07name\n127.0.0.2,x\n", "no field named basic.\\x07name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(csv_file, std::ios::binary | std::ios::trunc) << c.csv;
        const auto r = rovd({"apply", tmpl.string(), csv_file, "--dry-run"});
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_TRUE(terminal_safe(r.err)) << r.err;
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err.substr(0, 300);
        // The message stays under 400 bytes even for the 100000-byte cell.
        EXPECT_LT(r.err.size(), 400u);
    }
    // A file name is outside text too, where a name can hold such bytes.
    if (!names_are_any_bytes(dir.path()))
        GTEST_SKIP() << "file names here take no control characters and no bytes that are not UTF-8";
    // A file name with ESC and 0xFF; set reports the file it wrote on standard output, where the
    // name must appear escaped.
    const fs::path named = dev_named("n", "bad\x1b[2J\xff.dev");
    const auto r = rovd({"set", named.string(), "basic.device_name=q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(terminal_safe(r.out));
    EXPECT_NE(r.out.find("bad\\x1b[2J\\xff.dev\n"), std::string::npos) << r.out;
}

// A hostile value quoted in a refusal is cut and stays on one line, in
// set's message and in each row of apply.
TEST_F(RovdOutsideInput, ARefusedValueIsQuotedCutAndOnOneLine)
{
    const fs::path p = dev_named("unit");
    // 20,000 letters: a Windows command line holds at most 32,767 characters.
    const std::string letters(20000, 'q');
    const std::string excerpt = "\"" + std::string(40, 'q') + "... (20000 bytes)\"";
    const struct {
        std::string value;
        std::string quoted;
    } cases[] = {
        {"1.2.3." + letters, excerpt},
        {"1.2.3.4\n5", "\"4?5\""},
    };
    const std::string csv_file = (dir.path() / "targets.csv").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 12));
        const auto set = rovd({"set", p.string(), "wan.dns2=" + c.value});
        EXPECT_EQ(set.status, 2);
        EXPECT_EQ(set.err, "rovd: wan.dns2: not an IPv4 address (four numbers from 0 to 255 with dots): " + c.quoted +
                               "\nrovd: nothing was written\n");

        // Each value is inside CSV quotes, so an embedded newline stays in its cell; two rows give
        // apply two refusals.
        std::ofstream(csv_file, std::ios::binary | std::ios::trunc)
            << "address,wan.dns2\n127.0.0.2,\"" << c.value << "\"\n127.0.0.3,\"" << c.value << "\"\n";
        const auto apply = rovd({"apply", p.string(), csv_file, "--dry-run"});
        EXPECT_NE(apply.status, 0);
        EXPECT_TRUE(terminal_safe(apply.out + apply.err));
        // Two 20000-byte values still give less than 1000 bytes of output in all.
        EXPECT_LT(apply.out.size() + apply.err.size(), 1000u) << apply.err.substr(0, 300);
        EXPECT_NE(apply.err.find("rovd: 127.0.0.2: line 2: wan.dns2: not an IPv4 address (four numbers from 0 to 255 with "
                                 "dots): " + c.quoted + "\n"),
                  std::string::npos)
            << apply.err.substr(0, 300);
    }
}

TEST_F(RovdOutsideInput, HelpFieldsIsOneLinePerField)
{
    const auto r = rovd({"help", "fields"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(line_count(r.out), image_fields().size());
    EXPECT_TRUE(terminal_safe(r.out));
    // Skipped only after the line-count and terminal checks have run.
    if (!json_parser_runs())
        GTEST_SKIP() << "no /usr/bin/python3 here to parse the JSON with";
    const auto j = rovd({"help", "fields", "--json"});
    EXPECT_EQ(json_problem(j.out), "");
}

TEST_F(RovdOutsideInput, JsonIsJsonWhateverTheBytes)
{
    if (!json_parser_runs())
        GTEST_SKIP() << "no /usr/bin/python3 here to parse the JSON with";
    const fs::path p = dev_named("ab\xff\x01\"\\z");
    const auto show = rovd({"show", p.string(), "--json"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(json_problem(show.out), "");
    // The replaced bytes are still there, in hex beside the text.
    EXPECT_NE(show.out.find("\"value\": \"ab\\ufffd\\u0001\\\"\\\\z\", \"value_raw\": \"6162ff01225c7a\""),
              std::string::npos)
        << show.out.substr(0, 400);

    const fs::path other = dev_named("plain", "other.dev");
    const auto diff = rovd({"diff", other.string(), p.string(), "--json"});
    EXPECT_EQ(diff.status, 1);
    EXPECT_EQ(json_problem(diff.out), "");
    EXPECT_NE(diff.out.find("\"new_raw\": \"6162ff01225c7a\""), std::string::npos) << diff.out;

    const auto set = rovd({"set", p.string(), "wan.ip_address=127.0.0.9", "--json"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(json_problem(set.out), "");

    // A file name that is not UTF-8, in rovd check's report.
    const fs::path odd = dir.path() / "odd\xff\xfe.xml";
    std::ofstream(odd) << "<not closed";
    const auto check = rovd({"check", odd.string(), "--json"});
    EXPECT_NE(check.status, 0);
    EXPECT_EQ(json_problem(check.out), "") << check.out;
    EXPECT_NE(check.out.find("\"file_raw\": "), std::string::npos) << check.out;
    const auto human = rovd({"check", odd.string()});
    EXPECT_TRUE(terminal_safe(human.out));
    EXPECT_NE(human.out.find("odd\\xff\\xfe.xml: "), std::string::npos) << human.out;
}

TEST_F(RovdOutsideInput, SetRefusesWhatThePageWouldWrapOrCutUnlessAsPage)
{
    const fs::path p = dev_named("unit");
    // Fifteen entries: with one entry in front the value has sixteen, and a trailing <2> makes
    // seventeen, the "more than sixteen" case.
    const std::string sixteen_zero = "<0><0><0><0><0><0><0><0><0><0><0><0><0><0><0>";
    const struct {
        std::string assignment;
        std::string reason; // strict: the message; empty: taken by both readings
        bool page_takes;
    } cases[] = {
        {"basic.mac_filter_count=4294967301", "basic.mac_filter_count: 最大支持5个过滤主机MAC", true},
        {"basic.mac_filter_count=-4294967291", "basic.mac_filter_count: 最大支持5个过滤主机MAC", true},
        {"profinet.rtu_count=4294967296", "profinet.rtu_count: 最大支持130条RTU命令", true},
        {"profinet.io_update_ms=70000", "profinet.io_update_ms: 70000 is out of range (0 to 65535)", true},
        {"basic.mac_filter[1]=00:11:22:33:44:555", "basic.mac_filter[1]: not a MAC address", true},
        {"basic.mac_filter[1]=00:11:22:33:44:55:66", "basic.mac_filter[1]: not a MAC address", true},
        {"basic.mac_filter[1]=00:11:22:33:44:5G", "basic.mac_filter[1]: not a MAC address", true},
        {"basic.mac_filter[1]=0:11:22:33:44:55", "basic.mac_filter[1]: not a MAC address", true},
        {"profinet.ai_filter=<999>" + sixteen_zero, "profinet.ai_filter: entry 1: 999 is out of range (0 to 255)", true},
        {"profinet.ai_filter=<-1>" + sixteen_zero, "profinet.ai_filter: entry 1: -1 is out of range (0 to 255)", true},
        {"profinet.ai_filter=<1>" + sixteen_zero + "<2>", "profinet.ai_filter: more than sixteen", true},
        {"wan.ip_address=127.0.0.300", "wan.ip_address: not an IPv4 address", true},
        {"basic.device_name=" + std::string(80, 'n'), "basic.device_name: longer than its field: 80 bytes where at most 31 fit", true},
        {"basic.device_name=" + std::string(31, 'n'), "", true},
        {"basic.mac_filter_count= 5", "", true},
        {"basic.mac_filter[1]=00:1a:22:33:44:FF", "", true},
        {"profinet.ai_filter=<255>" + sixteen_zero, "", true},
        {"profinet.io_update_ms=65535", "", true},
    };
    std::string before;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.assignment);
        // Reread each time, because accepted assignments and the --as-page runs change the file.
        ASSERT_TRUE(read_file_bytes(p, &before));
        const auto strict = rovd({"set", p.string(), c.assignment});
        if (c.reason.empty()) {
            EXPECT_EQ(strict.status, 0) << strict.err;
        } else {
            EXPECT_EQ(strict.status, 2);
            EXPECT_NE(strict.err.find("rovd: " + c.reason), std::string::npos) << strict.err;
            std::string after;
            ASSERT_TRUE(read_file_bytes(p, &after));
            // A refused value must leave the file byte for byte as it was.
            EXPECT_EQ(after, before) << "a refused value was written";
        }
        // The same assignment again with --as-page; every listed case expects it taken.
        const auto page = rovd({"set", p.string(), c.assignment, "--as-page"});
        EXPECT_EQ(page.status, c.page_takes ? 0 : 2) << page.err;
    }
    // The page's reading of a wrapped count, as the window's cell stores it.
    const auto page = rovd({"set", p.string(), "profinet.rtu_count=4294967296", "--as-page"});
    ASSERT_EQ(page.status, 0);
    EXPECT_NE(rovd({"show", p.string()}).out.find("profinet.rtu_count: 0\n"), std::string::npos);
    EXPECT_NE(rovd({"help", "set"}).out.find("--as-page"), std::string::npos);
}

TEST_F(RovdOutsideInput, APasswordFileOthersCanReadIsRefused)
{
    if (!testsupport::posix_file_modes())
        GTEST_SKIP() << "files have no POSIX modes here";
    // Two files, one given as the current password and one as the new, so each can be checked for
    // its mode.
    const fs::path pw = write_password_file(dir.path() / "pw", "secret\n");
    const fs::path fresh = write_password_file(dir.path() / "new", "fresh\n");
    const struct {
        unsigned mode;
        bool refused;
    } cases[] = {{0600, false}, {0400, false}, {0640, true}, {0604, true}, {0660, true}, {0602, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.mode);
        // Neither run reaches a device: the old password is refused, or the
        // new one has no terminal to be typed on, or it is refused.
        ASSERT_EQ(set_mode(pw, c.mode), 0);
        const auto old_pw = rovd({"passwd", "127.0.0.9", "--password-file", pw.string()}, {"ROVD_PASSWORD="});
        EXPECT_EQ(old_pw.status, 2);
        // The mode is printed as four octal digits, e.g. 0640 gives "(mode 0640)".
        const std::string told = "the password file " + pw.string() + c_format(" may be read by others (mode %04o)", c.mode);
        EXPECT_EQ(old_pw.err.find(told) != std::string::npos, c.refused) << old_pw.err;
        if (c.refused)
            EXPECT_NE(old_pw.err.find("chmod 600 " + pw.string()), std::string::npos) << old_pw.err;
        else
            EXPECT_NE(old_pw.err.find("--new-password-file FILE"), std::string::npos) << old_pw.err;
        // An accepted old file means the run stopped at the new password instead, so the new
        // file's mode is checked only in the refused cases.
        if (!c.refused)
            continue;
        // The old file is made 0600 again so that any refusal in this run can come only from the
        // new file.
        ASSERT_EQ(set_mode(pw, 0600), 0);
        ASSERT_EQ(set_mode(fresh, c.mode), 0);
        const auto new_pw = rovd({"passwd", "127.0.0.9", "--password-file", pw.string(), "--new-password-file",
                                  fresh.string()});
        EXPECT_EQ(new_pw.status, 2);
        EXPECT_NE(new_pw.err.find("chmod 600 " + fresh.string()), std::string::npos) << new_pw.err;
    }
}

// The targets file's own faults, parsed as apply and inventory parse it.
TEST(TargetsFile, TellsWhatIsWrongWithAFileASpreadsheetWrote)
{
    // address plus c1 to c1023: 1024 columns, the most that is taken.
    const std::string header_1024 = [] {
        std::string h = "address";
        for (int i = 1; i < 1024; ++i)
            h += ",c" + std::to_string(i);
        return h;
    }();
    // The address and 1023 commas: 1024 cells, matching the header.
    const std::string row_1024 = "127.0.0.2" + std::string(1023, ',');
    const struct {
        const char* what;
        std::string text;
        std::string error; // empty: taken
    } cases[] = {
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" "address,basic.device_name\n127.0.0.2,a\n", ""},
        {"CR LF", "address\r\n127.0.0.2\r\n", ""},
        {"UTF-16 LE", std::string("\xFF\xFE" "a\0d\0", 6), "the file is UTF-16"},
        {"UTF-16 without a mark", std::string("a\0d\0d\0", 6), "the file is UTF-16"},
        {"CR alone", "address\r127.0.0.2\r", "line 1: a line ends in CR alone"},
        {"1024 columns", header_1024 + "\n" + row_1024 + "\n", ""},
        {"1025 columns", header_1024 + ",c1024\n" + row_1024 + ",\n", "line 1: more than 1024 columns"},
        {"space after a comma", "address, basic.device_name\n127.0.0.2,a\n",
         "line 1: the column name \" basic.device_name\" has a space before or after it"},
        {"trailing comma", "address,basic.device_name,\n127.0.0.2,a,\n",
         "line 1: the header row ends in a comma: its last column has no name"},
        {"empty column", "address,,basic.device_name\n127.0.0.2,,a\n", "line 1: column 2 of the header row has no name"},
        {"not address", "adress\n127.0.0.2\n", "line 1: the header row must begin with the column address"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> addresses;
        std::string error;
        const bool ok = parse_target_addresses(c.text, &addresses, &error);
        EXPECT_EQ(ok, c.error.empty()) << error;
        if (!c.error.empty())
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        else
            EXPECT_EQ(addresses, std::vector<std::string>{"127.0.0.2"});
    }
    // Parsed in full: fields lists the header columns after address, and the byte-order mark must
    // not stick to address.
    targets_file t;
    std::string error;
    ASSERT_TRUE(parse_targets("\xEF\xBB\xBF" "address,basic.device_name\n127.0.0.2,a\n", &t, &error)) << error;
    EXPECT_EQ(t.fields, std::vector<std::string>{"basic.device_name"});
}

} // namespace
} // namespace clitest
