// Bounds of the command line held at their edges: the targets file's row
// cap, the characters the terminal escape takes out of a line, and the
// generation times an export takes from SOURCE_DATE_EPOCH.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "cli/cli_targets.h"
#include "cli/cli_text.h"
#include "tests/cli/rovd_program.h"
#include "tests/test_support.h"

namespace {

// A targets file of `rows` devices, each at its own address.
std::string targets_of(size_t rows, bool last_line_ends)
{
    std::string t = "address,basic.device_name\n";
    for (size_t k = 0; k < rows; ++k)
        t += "10.1." + std::to_string(k / 256) + "." + std::to_string(k % 256) + ",n" +
             (k + 1 < rows || last_line_ends ? "\n" : "");
    return t;
}

TEST(TargetsFile, TheRowCapHoldsAtItsEdge)
{
    static_assert(TARGETS_MAX_ROWS == 4096);
    const struct {
        size_t rows;
        bool last_line_ends;
        bool ok;
    } cases[] = {
        {4095, true, true},  {4096, true, true},   {4096, false, true},
        {4097, true, false}, {4097, false, false}, {4098, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + (c.last_line_ends ? " rows, the last one ended" : " rows"));
        const std::string text = targets_of(c.rows, c.last_line_ends);
        targets_file t;
        std::string error;
        EXPECT_EQ(parse_targets(text, &t, &error), c.ok) << error;
        EXPECT_EQ(error, c.ok ? "" : "more than 4096 devices");
        if (c.ok) {
            EXPECT_EQ(t.rows.size(), c.rows);
        }
        std::vector<std::string> addresses;
        std::string address_error;
        EXPECT_EQ(parse_target_addresses(text, &addresses, &address_error), c.ok) << address_error;
        EXPECT_EQ(address_error, c.ok ? "" : "more than 4096 devices");
    }
}

// The characters that reorder or break a terminal line are escaped, and
// their neighbours on either side are not.
TEST(EscapedText, BidiOverridesAndLineSeparatorsAtTheirEdges)
{
    const struct {
        const char* utf8;
        const char* shown;
    } cases[] = {
        {"\xE2\x80\xA9", "\\u2029"}, // U+2029 paragraph separator
        {"\xE2\x80\xA8", "\\u2028"}, // U+2028 line separator
        {"\xE2\x80\xA7", "\xE2\x80\xA7"}, // U+2027 hyphenation point
        {"\xE2\x80\xAA", "\\u202a"}, // LRE: first of the embeddings and overrides
        {"\xE2\x80\xAE", "\\u202e"}, // RLO: the last
        {"\xE2\x80\xAF", "\xE2\x80\xAF"}, // U+202F narrow no-break space
        {"\xE2\x81\xA5", "\xE2\x81\xA5"}, // U+2065, below the isolates
        {"\xE2\x81\xA6", "\\u2066"}, // LRI: first of the isolates
        {"\xE2\x81\xA9", "\\u2069"}, // PDI: the last
        {"\xE2\x81\xAA", "\xE2\x81\xAA"}, // U+206A, above them
        {"\xC2\x80", "\\u0080"},          // C1 controls: first
        {"\xC2\x9F", "\\u009f"},          // and last
        {"\xC2\xA0", "\xC2\xA0"},         // U+00A0 no-break space
        {"\x7F", "\\x7f"},
        {"~", "~"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escaped_text(std::string("a") + c.utf8 + "b"), std::string("a") + c.shown + "b") << c.shown;
    }
}

// Read in 64 bits on every system: a time past January 2038 is taken, up to
// the last day of the year 3000 (the latest Windows' local time takes);
// past that, or not a number, the export is dated now. Noon UTC, so the
// local date is the same in the time zones the tests run in.
TEST(ExportTime, SourceDateEpochTakesTheSameRangeOnEverySystem)
{
    const struct {
        const char* epoch;
        const char* date; // in the file name; null: not this epoch's
    } cases[] = {
        {"1704196800", "20240102"},
        {"2147515200", "20380119"},  // past 2^31
        {"4294987200", "21060207"},  // past 2^32
        {"32535172800", "30001231"}, // the last day taken
        {"32535259200", nullptr},    // the day after
        {"9223372036854775807", nullptr},
        {"9223372036854775808", nullptr},
        {"-1", nullptr},
        {"+", nullptr},
        {" 2147515200 ", "20380119"},
    };
    testsupport::temp_dir dir;
    const std::filesystem::path dev = clitest::write_dev(dir.path() / "unit.dev", clitest::factory_workspace().config);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.epoch);
        const std::filesystem::path out = dir.path() / ("out" + std::to_string(i));
        const auto r = clitest::rovd({"export", "gsdml", dev.string(), "-o", out.string(), "--no-validate"},
                                     {std::string("SOURCE_DATE_EPOCH=") + c.epoch});
        ASSERT_EQ(r.status, 0) << r.err;
        std::string names;
        for (const auto& f : std::filesystem::directory_iterator(out))
            names += f.path().filename().string() + " ";
        // Not taken: dated today (a run across midnight may see either day).
        std::string today;
        if (!c.date) {
            const std::time_t now = std::time(nullptr);
            char buf[16];
            std::strftime(buf, sizeof buf, "%Y%m%d", std::localtime(&now));
            today = buf;
        }
        EXPECT_NE(names.find("-" + (c.date ? std::string(c.date) : today) + ".xml"), std::string::npos) << names;
    }
}

} // namespace
