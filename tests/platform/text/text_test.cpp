/*
 * Tests the text layer: conversions between UTF-8, UTF-16 and the set code page into fixed
 * buffers, cuts that keep whole characters, one-line excerpts, bounded C strings, status lines,
 * and C-locale number formatting and parsing. Each buffer test puts a '#' one unit past the size,
 * so any write past the size shows. The code page set by text_set_acp is shared by every test, so
 * the tests that depend on it set it first. check_numbers sits outside the anonymous namespace so
 * the locale tests can run the same cases under a decimal comma.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "platform/text/status_line.h"
#include "platform/text/text.h"
#include "tests/platform/text/number_cases.h"

namespace {

// Sizes are in the target's units; the buffer gets a sentinel behind them.
struct to_utf8_case {
    const char* name;
    std::u16string in;
    // The buffer size in target units, counting the terminator, so "abc" in 3 keeps "ab".
    size_t size;
    std::string out;
};

TEST(WideToUtf8, Table)
{
    // 中 is three UTF-8 bytes: size 5 fits one plus the terminator, so the second is dropped whole
    // instead of being split; size 7 fits both.
    const to_utf8_case cases[] = {
        {"exact fit", u"abc", 4, "abc"},
        {"one short", u"abc", 3, "ab"},
        {"size 1 holds only the terminator", u"abc", 1, ""},
        {"cut inside a 3-byte character", u"中文", 5, "中"},
        {"3-byte characters, exact fit", u"中文", 7, "中文"},
        {"cut inside a 4-byte character", u"a\U0001F600", 4, "a"},
        {"4-byte character, exact fit", u"a\U0001F600", 6, "a\xF0\x9F\x98\x80"},
        {"lone surrogate is replaced", std::u16string(u"a") + char16_t(0xD800) + u"b", 16, "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        // The buffer has one cell more than size, so buf[c.size] is never the converter's to
        // write.
        std::string buf(c.size + 1, '#');
        size_t n = wide_to_utf8(c.in, buf.data(), c.size);
        EXPECT_EQ(std::string(buf.data(), n), c.out) << c.name;
        EXPECT_EQ(n, c.out.size()) << c.name;
        EXPECT_EQ(buf[n], '\0') << c.name;
        EXPECT_EQ(buf[c.size], '#') << c.name << ": written past the size";
    }
}

struct to_wide_case {
    const char* name;
    std::string in;
    size_t size;
    std::u16string out;
};

TEST(Utf8ToWide, Table)
{
    // Sizes count UTF-16 units. U+1F600 is a surrogate pair, so "a", the pair and the terminator
    // need 4, and with size 3 the pair is dropped whole.
    const to_wide_case cases[] = {
        {"exact fit", "abc", 4, u"abc"},
        {"one short", "abc", 3, u"ab"},
        {"cut inside a surrogate pair", "a\xF0\x9F\x98\x80" "b", 3, u"a"},
        {"surrogate pair, exact fit", "a\xF0\x9F\x98\x80" "b", 4, u"a\U0001F600"},
        {"Chinese", "设备配置", 5, u"设备配置"},
        {"bad byte replaced", "a\xFF" "b", 8, u"a\uFFFD" "b"},
        {"sequence cut short at the end replaced once", "a\xE4\xB8", 8, u"a\uFFFD"},
        {"broken sequence replaced once, next byte kept", "\xE4\xB8" "A", 8, u"\uFFFD" "A"},
        {"surrogate written in UTF-8 replaced once", "\xED\xA0\x80" "b", 8, u"\uFFFD" "b"},
        {"overlong form replaced once", "\xC0\x80" "b", 8, u"\uFFFD" "b"},
        {"past U+10FFFF replaced once", "\xF4\x90\x80\x80" "b", 8, u"\uFFFD" "b"},
    };
    for (const auto& c : cases) {
        std::u16string buf(c.size + 1, u'#');
        size_t n = utf8_to_wide(c.in, buf.data(), c.size);
        EXPECT_EQ(std::u16string(buf.data(), n), c.out) << c.name;
        EXPECT_EQ(buf[n], u'\0') << c.name;
        EXPECT_EQ(buf[c.size], u'#') << c.name << ": written past the size";
    }
}

struct to_acp_case {
    const char* name;
    std::u16string in;
    size_t size;
    std::string out;
};

// GBK: 中 D6 D0, 文 CE C4; an emoji is not in the code page.
TEST(WideToAcp, TableInCp936)
{
    text_set_acp("CP936");
    ASSERT_STREQ(text_acp(), "CP936");
    // 中文 is four GBK bytes: size 5 fits both with the terminator, and size 4 fits only 中.
    const to_acp_case cases[] = {
        {"exact fit", u"中文", 5, "\xD6\xD0\xCE\xC4"},
        {"cut inside a 2-byte character", u"中文", 4, "\xD6\xD0"},
        {"ASCII mixed in", u"A中", 4, "A\xD6\xD0"},
        {"not in the code page becomes ?", u"a\U0001F600" "b", 8, "a?b"},
    };
    for (const auto& c : cases) {
        std::string buf(c.size + 1, '#');
        size_t n = wide_to_acp(c.in, buf.data(), c.size);
        EXPECT_EQ(std::string(buf.data(), n), c.out) << c.name;
        EXPECT_EQ(buf[n], '\0') << c.name;
        EXPECT_EQ(buf[c.size], '#') << c.name << ": written past the size";
    }
}

TEST(TextConversions, SizeZeroWritesNothing)
{
    // With size zero not even a terminator is written, so the single cells keep their '#'.
    char b = '#';
    char16_t w = u'#';
    EXPECT_EQ(wide_to_utf8(u"x", &b, 0), 0u);
    EXPECT_EQ(wide_to_acp(u"x", &b, 0), 0u);
    EXPECT_EQ(utf8_to_wide("x", &w, 0), 0u);
    EXPECT_EQ(acp_to_wide("x", &w, 0), 0u);
    EXPECT_EQ(b, '#');
    EXPECT_EQ(w, u'#');
}

TEST(TextConversions, GbkRoundTripOfChineseText)
{
    text_set_acp("CP936");
    const std::string text = "读取设备配置MAGIC错误，端口COM3：9600";
    std::string gbk = utf8_to_acp(text);
    // No '?' shows that every character was in the code page.
    EXPECT_EQ(gbk.find('?'), std::string::npos);
    EXPECT_EQ(gbk.substr(0, 4), "\xB6\xC1\xC8\xA1"); // 读取
    EXPECT_EQ(acp_to_utf8(gbk), text);

    // The path through UTF-16 and fixed buffers must give the same bytes and text as the string
    // functions.
    std::u16string wide = utf8_to_u16(text);
    char buf[128];
    size_t n = wide_to_acp(wide, buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), gbk);
    char16_t back[128];
    size_t m = acp_to_wide(std::string_view(buf, n), back, 128);
    EXPECT_EQ(std::u16string(back, m), wide);
    EXPECT_EQ(u16_to_utf8(wide), text);
}

TEST(TextConversions, OtherCodePageWhenTold)
{
    text_set_acp("ISO-8859-1");
    EXPECT_EQ(utf8_to_acp("é中"), "\xE9?");
    text_set_acp("CP936");
    EXPECT_EQ(utf8_to_acp("中"), "\xD6\xD0");
}

// GBK: 0x81 leads two bytes, 0x20 cannot follow it, 0xFF is nothing.
TEST(TextConversions, BadCodePageBytesReplacedOnce)
{
    text_set_acp("CP936");
    EXPECT_EQ(acp_to_utf8("a\x81 b"), "a\xEF\xBF\xBD b");
    EXPECT_EQ(acp_to_utf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(acp_to_utf8("a\x81"), "a\xEF\xBF\xBD"); // cut short at the end
    EXPECT_EQ(acp_to_utf8("\xD6\xD0\x81"), "中\xEF\xBF\xBD");
}

TEST(TextConversions, UnknownCodePageConvertsToNothing)
{
    // The unknown name is stored as given, but every conversion yields nothing; wide_to_acp writes
    // only the terminator.
    text_set_acp("NO-SUCH-CODE-PAGE");
    EXPECT_STREQ(text_acp(), "NO-SUCH-CODE-PAGE");
    EXPECT_EQ(utf8_to_acp("abc"), "");
    EXPECT_EQ(acp_to_utf8("abc"), "");
    char buf[8] = "#######";
    EXPECT_EQ(wide_to_acp(u"abc", buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '\0');
    // CP936 is set back so that later tests convert again.
    text_set_acp("CP936");
    EXPECT_EQ(utf8_to_acp("abc"), "abc");
}

TEST(TextConversions, NothingCarriesIntoTheNextConversion)
{
    // Descriptors are kept per thread: a conversion that ends inside a
    // character, or a code page switched back and forth, must not show in
    // the conversions after it.
    EXPECT_EQ(utf8_to_u16("a\xE4\xB8"), u"a\uFFFD");
    EXPECT_EQ(utf8_to_u16("b"), u"b");
    // A lone high surrogate at the end of the input is replaced once, and the next call must start
    // clean.
    EXPECT_EQ(u16_to_utf8(std::u16string(1, u'\xD83D')), "\xEF\xBF\xBD");
    EXPECT_EQ(u16_to_utf8(u"c"), "c");
    // Switching pages back and forth twice means a descriptor held over from the other page would
    // show in a round.
    for (int round = 0; round < 2; ++round) {
        text_set_acp("ISO-8859-1");
        EXPECT_EQ(utf8_to_acp("\xC3\xA9"), "\xE9") << round;
        text_set_acp("CP936");
        EXPECT_EQ(utf8_to_acp("\xC3\xA9"), "\xA8\xA6") << round;
    }
}

// What a dialog shows of a UTF-8 text in a buffer of n UTF-16 units: n - 1
// units, never half a surrogate pair, and bad bytes shown replaced.
TEST(ViewTextCut, Table)
{
    // chars is the UTF-16 buffer size: 设备配置 in 3 keeps two characters, and the emoji pair needs 3
    // units with its terminator, so 3 keeps only "a".
    const struct {
        const char* in;
        size_t chars;
        const char* out;
    } cases[] = {
        {"RK7301", 32, "RK7301"},
        {"abcdef", 4, "abc"},
        {"设备配置", 3, "设备"},
        {"a\xF0\x9F\x98\x80" "b", 3, "a"},
        {"a\xF0\x9F\x98\x80" "b", 4, "a\xF0\x9F\x98\x80"},
        {"a\xFF", 8, "a\xEF\xBF\xBD"},
        {"abc", 1, ""},
        {"abc", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(view_text_cut(c.in, c.chars), c.out) << c.in << " in " << c.chars;
}

TEST(Utf8CutLength, NeverSplitsACharacter)
{
    const std::string s = "a中\xF0\x9F\x98\x80"; // 1 + 3 + 4 bytes
    // max 1 to 3 gives 1 because 中 needs bytes 1 to 3 whole; 4 to 7 give 4; 8 and 9 give all 8
    // bytes.
    const size_t expected[] = {0, 1, 1, 1, 4, 4, 4, 4, 8, 8};
    for (size_t max = 0; max < std::size(expected); ++max)
        EXPECT_EQ(utf8_cut_length(s, max), expected[max]) << "max " << max;
}

TEST(TextExcerpt, BoundedOneLineAndWholeCharacters)
{
    const struct {
        std::string in;
        size_t max;
        std::string out;
    } cases[] = {
        {"", 8, ""},
        {"abcdefgh", 8, "abcdefgh"},
        {"abcdefghi", 8, "abcdefgh... (9 bytes)"},
        {"a\nb", 8, "a?b"},
        {"\x1b[2J\x7f\r", 16, "?[2J??"},
        {"abcdefg\n", 8, "abcdefg?"},
        {"abcdefg\nz", 8, "abcdefg?... (9 bytes)"},
        // 中 is three bytes: cut before it, never inside it.
        {"abcdef中", 8, "abcdef... (9 bytes)"},
        {"abcde中", 8, "abcde中"},
        {"abcde中z", 8, "abcde中... (9 bytes)"},
        {std::string(100000, 'x'), 40, std::string(40, 'x') + "... (100000 bytes)"},
    };
    // At most max bytes are kept, longer input gets the full byte count appended, and control
    // bytes become '?'. "abcdef中" is 9 bytes, so the cut falls at 6, before 中.
    for (const auto& c : cases) {
        const std::string out = text_excerpt(c.in, c.max);
        EXPECT_EQ(out, c.out) << c.in.substr(0, 20) << " in " << c.max;
        // Whatever the input, the excerpt stays on one line.
        EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
    }
}

TEST(BoundedCstr, StopsAtZeroOrTheWidth)
{
    const uint8_t with_zero[6] = {'a', 'b', 0, 'c', 'd', 'e'};
    EXPECT_EQ(bounded_cstr(with_zero, 6), "ab");
    const uint8_t full[4] = {'w', 'x', 'y', 'z'}; // no terminator in the field
    EXPECT_EQ(bounded_cstr(full, 4), "wxyz");
    EXPECT_EQ(bounded_cstr(full, 0), "");
}

struct double_case {
    const char* text;
    bool ok;
    double value;
};

struct long_case {
    const char* text;
    bool ok;
    int64_t value;
};

std::string status_line(size_t buffer_bytes, const char* fmt, ...) PRINTF_LIKE(2, 3);
std::string status_line(size_t buffer_bytes, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    // The wrapper lets the cases pass arguments directly to status_line_vformat.
    std::string s = status_line_vformat(buffer_bytes, fmt, ap);
    va_end(ap);
    return s;
}

} // namespace

void check_numbers()
{
    // c_format gives a decimal point even when check_numbers runs under a decimal comma locale.
    EXPECT_EQ(c_format("%.3f|%d|%g", 1.5, -42, 0.25), "1.500|-42|0.25");
    // The status lines: C-locale numbers, cut as their fixed buffer cuts.
    EXPECT_EQ(status_line(64, "CH%02d %.3f", 7, 1.5), "CH07 1.500");
    // Buffer 5 holds four characters and the terminator, so "1.500" becomes "1.50"; buffer 1 holds
    // only the terminator.
    EXPECT_EQ(status_line(5, "%.3f", 1.5), "1.50");
    EXPECT_EQ(status_line(1, "%d", 12), "");
    EXPECT_EQ(status_line(0, "%d", 12), "");
    // %c with 0 writes a zero byte, so the line ends at "a", as a C string would.
    EXPECT_EQ(status_line(16, "a%cb", 0), "a");
    // Trailing text, a comma, inf, nan, overflow and blank text are all refused.
    const double_case doubles[] = {
        {"1.5", true, 1.5}, {"  -0.001 ", true, -0.001}, {"1e3", true, 1000}, {"1,5", false, 0},
        {"", false, 0},     {"   ", false, 0},           {"1.5x", false, 0},  {"inf", false, 0},
        {"nan", false, 0},  {"1e999", false, 0},
    };
    for (const auto& c : doubles) {
        double v = -7;
        EXPECT_EQ(c_parse_double(c.text, &v), c.ok) << '"' << c.text << '"';
        if (c.ok) {
            // The value is checked only for accepted text.
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // Read in 64 bits on every system: the same verdicts under Windows,
    // where long is 32 bits.
    const long_case longs[] = {
        {"42", true, 42},
        {" -17\t", true, -17},
        {"+8", true, 8},
        {"0", true, 0},
        {"-1", true, -1},
        {"2147483647", true, 2147483647},
        {"2147483648", true, 2147483648LL},
        {"-2147483649", true, -2147483649LL},
        {"4294967296", true, 4294967296LL},
        {"9223372036854775807", true, INT64_MAX},
        {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"99999999999999999999", false, 0},
        {"0x10", false, 0},
        {"1.0", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"-", false, 0},
        {"+", false, 0},
        {"+-5", false, 0},
        {"-+5", false, 0},
        {"++5", false, 0},
        {"- 5", false, 0},
        {"12 3", false, 0},
        {" 12 ", true, 12},
        {"\r\n7\n", true, 7},
        {"007", true, 7},
        {"1e3", false, 0},
    };
    for (const auto& c : longs) {
        int64_t v = -7;
        EXPECT_EQ(c_parse_int64(c.text, &v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : -7) << '"' << c.text << "\": a refusal leaves the value as it was";
    }
}

namespace {

TEST(CNumbers, TableInTheCLocale)
{
    // The same cases run here in the C locale; the locale tests run them again under a decimal
    // comma.
    check_numbers();
}

} // namespace
