#include <gtest/gtest.h>

#include <windows.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "tests/platform/text/number_cases.h"

namespace {

// The C runtime's locale is the whole process's here: set it to one with a
// decimal comma for the cases, and back.
TEST(CNumbers, SameUnderADecimalCommaLocale)
{
    const char* had = std::setlocale(LC_ALL, nullptr);
    const std::string saved = had ? had : "C";
    const char* set = nullptr;
    for (const char* name : {"German_Germany.1252", "French_France.1252", "de-DE"})
        if ((set = std::setlocale(LC_ALL, name)))
            break;
    if (!set)
        GTEST_SKIP() << "the C runtime has no locale with a decimal comma";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale switch did not take";
    check_numbers();
    // What only a conversion taken apart shows: widths, stars, long double,
    // and a comma of the text itself kept.
    EXPECT_EQ(c_format("%*.*f|%-6.2e|%Lg|a,b|%s|%5.1f%%", 8, 2, 3.25, 1234.5, 2.5L, "x,y", -0.5),
              "    3.25|1.23e+03|2.5|a,b|x,y| -0.5%");
    double v = 0;
    EXPECT_TRUE(c_parse_double("0x1.8p1", &v)); // hexadecimal, as strtod reads it
    EXPECT_DOUBLE_EQ(v, 3.0);
    std::setlocale(LC_ALL, saved.c_str());
}

struct acp_name_case {
    const char* name;
    const char* utf8;
    std::string acp;
};

TEST(AnsiCodePage, DefaultIsTheSystemsAndNamesAreIconvs)
{
    text_set_acp(nullptr);
    EXPECT_EQ(std::string(text_acp()), "CP" + std::to_string(GetACP()));
    // What the system's own conversion gives for the system's code page.
    char expect[16] = {};
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"Ab\u00e9", 3, expect, sizeof expect, "?", nullptr);
    ASSERT_GT(n, 0);
    EXPECT_EQ(utf8_to_acp("Ab\xC3\xA9"), std::string(expect, static_cast<size_t>(n)));
    const acp_name_case cases[] = {
        {"GBK", "中", "\xD6\xD0"},
        {"cp936", "中", "\xD6\xD0"},
        {"WINDOWS-1252", "\xC3\xA9\xE2\x82\xAC", "\xE9\x80"},
        {"ISO-8859-1", "\xC3\xA9\xE2\x82\xAC", "\xE9?"},
        {"ISO-8859-1", "\xC4\x81", "?"}, // no best fit: ā is not shown as a
        {"UTF-8", "\xE4\xB8\xAD", "\xE4\xB8\xAD"},
        {"UTF-8", "a\xFF", "a?"},
        {"CP932", "\xE3\x81\x82", "\x82\xA0"},
        {"BIG5", "中", "\xA4\xA4"},
    };
    for (const auto& c : cases) {
        text_set_acp(c.name);
        EXPECT_EQ(utf8_to_acp(c.utf8), c.acp) << c.name << " " << c.utf8;
    }
    text_set_acp("CP936");
}

} // namespace
