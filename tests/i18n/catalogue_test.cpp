// The catalogues against the code: every entry is a text the code shows,
// every text the code shows has an English form, and Chinese shows each
// text exactly as the code holds it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/ui/translate.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/catalogue.h"
#include "tests/i18n/window_texts.h"

namespace i18ntest {
namespace {

struct program_folders {
    const char* program;
    std::vector<std::string> folders;
};

const program_folders programs[] = {
    {"rovd_route", {"frontend", "ops", "link", "config", "platform"}},
    {"quar_RWQ_monitor", {"monitor", "platform"}},
    // The command line prints its own texts, the operations' status texts,
    // the login step's, the search's and the incoming-device server's; the
    // fields' values it shows are data that `rovd set` takes back, the same
    // in every language.
    {"rovd", {"cli", "ops", "link/command_link.h", "link/search.cpp", "link/incoming_server.cpp",
              "config/image_fields.h"}},
};

// A shown form with example values in its conversions.
QString example(QString s)
{
    s.replace("%s", "x9");
    s.replace("%d", "42");
    return s;
}

int conversions(const QString& s)
{
    static const QRegularExpression conv(R"(%[sd1-9])");
    return static_cast<int>(s.count(conv));
}

TEST(Catalogue, EveryEntryIsATextOfTheCode)
{
    for (const auto& p : programs) {
        const auto messages = read_ts(ts_path(p.program, "en"));
        ASSERT_FALSE(messages.empty()) << p.program;
        const std::set<QString> code = code_texts(p.folders);
        std::set<QString> seen;
        for (const ts_message& m : messages) {
            EXPECT_TRUE(code.count(m.source)) << p.program << ": not a text of the code: " << m.source.toStdString();
            EXPECT_TRUE(seen.insert(m.source).second) << "twice: " << m.source.toStdString();
        }
    }
}

TEST(Catalogue, EveryEntryIsTranslatedWithItsValues)
{
    for (const auto& p : programs) {
        for (const ts_message& m : read_ts(ts_path(p.program, "en"))) {
            const std::string s = m.source.toStdString();
            EXPECT_TRUE(m.finished) << s;
            EXPECT_FALSE(m.translation.trimmed().isEmpty()) << s;
            EXPECT_FALSE(ui::has_cjk(m.translation)) << s << " -> " << m.translation.toStdString();
            EXPECT_EQ(conversions(m.source), conversions(m.translation)) << s;
        }
    }
}

TEST(Catalogue, EveryShownTextOfTheCodeHasAnEnglishForm)
{
    ui::ensure_application();
    for (const auto& p : programs) {
        use_language("en", p.program);
        for (const QString& t : code_texts(p.folders)) {
            if (file_only_text(t))
                continue;
            const QString shown = ui::tr_text(example(t));
            EXPECT_FALSE(ui::has_cjk(shown)) << p.program << ": " << t.toStdString() << " -> " << shown.toStdString();
        }
    }
    use_language("zh", "rovd_route");
}

TEST(Catalogue, ChineseShowsEveryTextAsTheCodeHoldsIt)
{
    ui::ensure_application();
    use_language("zh", "rovd_route");
    for (const auto& p : programs)
        for (const QString& t : code_texts(p.folders))
            EXPECT_EQ(ui::tr_text(example(t)), example(t)) << t.toStdString();
}

TEST(Catalogue, FileOnlyTextsStayOutOfTheCatalogue)
{
    // They are written into files in Chinese whatever the language; an
    // entry would suggest otherwise.
    for (const auto& p : programs)
        for (const ts_message& m : read_ts(ts_path(p.program, "en")))
            EXPECT_FALSE(file_only_text(m.source)) << m.source.toStdString();
    EXPECT_TRUE(code_texts({"frontend"}).count(QStringLiteral("第%d行 站号 参数错误\r\n")));
}

} // namespace
} // namespace i18ntest
