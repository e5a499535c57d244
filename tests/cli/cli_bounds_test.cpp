// Bounds of the command line held at their edges: the targets file's row
// cap and the characters the terminal escape takes out of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_targets.h"
#include "cli/cli_text.h"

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
        if (c.ok)
            EXPECT_EQ(t.rows.size(), c.rows);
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

} // namespace
