// The command line's tables: terminal columns of UTF-8 text and the
// alignment that follows from them.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli/cli_table.h"
#include "cli/cli_text.h"

namespace {

TEST(CliTable, DisplayWidthCountsWideCharactersTwiceAndMarksNever)
{
    struct width_case {
        const char* text;
        size_t columns;
    } cases[] = {
        {"", 0},
        {"RK7300 V1.0.0", 13},
        {"一号线", 6},                    // CJK ideographs
        {"读取OK", 6},
        {"ＡＢ", 4},                      // full-width Latin
        {"ｱｲ", 2},                        // half-width katakana
        {"\xe3\x80\x80", 2},              // the ideographic space
        {"e\xcc\x81", 1},                 // e and a combining acute
        {"\xc3\xa9", 1},                  // precomposed é
        {"\xff\xfe", 2},                  // bytes that are no UTF-8: one column each
        {"\xe4\xb8", 2},                  // a cut-off sequence
        {"\xf0\xa0\x80\x80", 2},          // U+20000, beyond the BMP
    };
    for (const width_case& c : cases)
        EXPECT_EQ(display_width(c.text), c.columns) << c.text;
}

TEST(CliTable, ColumnsAreAsWideAsTheirWidestCellTwoSpacesApart)
{
    EXPECT_EQ(text_table({{"address", "result", "status"}, {"127.0.0.2", "ok", "一号线"}, {"127.0.0.10", "failed", "-"}}),
              "address     result  status\n"
              "127.0.0.2   ok      一号线\n"
              "127.0.0.10  failed  -\n");
    EXPECT_EQ(text_table({{"name", "crc"}, {"一号线", "10FE"}, {"line", "-"}}),
              "name    crc\n"
              "一号线  10FE\n"
              "line    -\n");
}

// A file name as shown: escaped as any outside text, but where the
// system's separator is a backslash (Windows) that one stays single.
TEST(CliText, FileNamesKeepTheSystemsBackslashSeparatorSingle)
{
    const bool backslash_separates = std::filesystem::path::preferred_separator == '\\';
    const struct {
        const char* path;
        const char* posix;
        const char* windows;
    } cases[] = {
        {"/tmp/a.dev", "/tmp/a.dev", "/tmp/a.dev"},
        {"C:\\data\\设备.dev", "C:\\\\data\\\\设备.dev", "C:\\data\\设备.dev"},
        {"a\\\x1b[2J.dev", "a\\\\\\x1b[2J.dev", "a\\\\x1b[2J.dev"},
        {"\\\\server\\share\\x", "\\\\\\\\server\\\\share\\\\x", "\\\\server\\share\\x"},
        {"bad\xff\n", "bad\\xff\\n", "bad\\xff\\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escaped_path(c.path), backslash_separates ? c.windows : c.posix) << c.path;
}

} // namespace
