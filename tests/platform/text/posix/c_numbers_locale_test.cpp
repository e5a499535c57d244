#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "platform/text/text.h"
#include "tests/platform/text/number_cases.h"
#include "tests/test_support.h"

// A locale loaded through LOCPATH keeps glibc's copy of that search path for
// the rest of the process; the leak checker would report it at exit. The
// checker finds the hook by its name, so it is declared like any other
// function of external linkage.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\n";
}

namespace {

// A thread locale with a decimal comma: from the system, or compiled into a
// temporary folder when the locale sources are there.
locale_t comma_locale(const std::filesystem::path& scratch)
{
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8"})
        if (locale_t l = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
            return l;
    std::string cmd = "localedef -i de_DE -f UTF-8 '" + (scratch / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return static_cast<locale_t>(nullptr);
    setenv("LOCPATH", scratch.c_str(), 1);
    locale_t l = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    unsetenv("LOCPATH");
    return l;
}

TEST(CNumbers, SameUnderADecimalCommaLocale)
{
    testsupport::temp_dir scratch;
    locale_t comma = comma_locale(scratch.path());
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed or can be compiled (package locales)";
    locale_t old = uselocale(comma);
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    EXPECT_STREQ(probe, "1,5") << "the locale switch did not take";
    check_numbers();
    uselocale(old);
    freelocale(comma);
}

TEST(AnsiCodePage, DefaultIsCp936)
{
    text_set_acp("ISO-8859-1");
    text_set_acp(nullptr);
    EXPECT_STREQ(text_acp(), "CP936");
    EXPECT_EQ(utf8_to_acp("中"), "\xD6\xD0");
}

} // namespace
