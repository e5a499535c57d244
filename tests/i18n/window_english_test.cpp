// Each window opened in Chinese and in English: in English no text is left
// Chinese and none is missing; in Chinese every text is one the code holds;
// what the controls give back to the program is the same in both, and so
// is a settings file saved from each.
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "frontend/device/quar_pass_adj_dlg.h"
#include "frontend/device/quar_pass_in_dlg.h"
#include "frontend/main/about_dlg.h"
#include "frontend/main/quar_dugx_info.h"
#include "frontend/main/rovd_route_main.h"
#include "frontend/patch/quar_update_patch.h"
#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "platform/files/files.h"
#include "platform/ui/translate.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/catalogue.h"
#include "tests/i18n/program_windows.h"
#include "tests/i18n/window_texts.h"
#include "tests/test_support.h"

namespace i18ntest {
namespace {

struct snapshot {
    std::vector<shown_text> shown;
    std::vector<std::string> program;
    std::vector<std::string> clipped; // controls whose text does not fit
};

// The known Chinese texts: the code's, in their shown form.
bool code_text_shown(const std::set<QString>& code, const QString& t)
{
    if (code.count(t))
        return true;
    QString shape = t;
    shape.replace(QRegularExpression(R"(<[^<>]*>)"), "<%s>");
    shape.replace(QRegularExpression(R"([0-9]+)"), "%d");
    if (code.count(shape))
        return true;
    // A text of the code with a value after it ("PROFINET/IO配置软件 V-1.7.S-1").
    const qsizetype space = t.indexOf(' ');
    return space > 0 && code.count(t.left(space)) && !ui::has_cjk(t.mid(space));
}

void expect_same_window_in_both(const char* program, const std::vector<std::string>& folders,
                                const std::function<snapshot()>& open)
{
    ui::ensure_application();
    use_language("zh", program);
    const snapshot zh = open();
    use_language("en", program);
    const snapshot en = open();
    use_language("zh", program);

    ASSERT_FALSE(zh.shown.empty());
    ASSERT_EQ(zh.shown.size(), en.shown.size()) << program;
    const std::set<QString> code = code_texts(folders);
    int chinese = 0;
    for (size_t i = 0; i < zh.shown.size(); ++i) {
        const shown_text& z = zh.shown[i];
        const shown_text& e = en.shown[i];
        ASSERT_EQ(z.where, e.where);
        EXPECT_FALSE(ui::has_cjk(e.text)) << e.where << ": " << e.text.toStdString();
        EXPECT_EQ(z.text.isEmpty(), e.text.isEmpty()) << e.where << ": missing for " << z.text.toStdString();
        if (ui::has_cjk(z.text)) {
            ++chinese;
            EXPECT_TRUE(code_text_shown(code, z.text)) << z.where << ": not a text of the code: " << z.text.toStdString();
        }
    }
    EXPECT_GT(chinese, 0) << program << ": the Chinese window showed no Chinese";
    // Every text fits its control in both languages (the Chinese windows
    // keep the layout tables' geometry as it is; the English ones refit).
    for (const std::string& c : zh.clipped)
        ADD_FAILURE() << program << ": clipped in Chinese: " << c;
    for (const std::string& c : en.clipped)
        ADD_FAILURE() << program << ": clipped in English: " << c;
    EXPECT_EQ(zh.program, en.program) << "controls give the program other texts in English";
}

TEST(EnglishWindows, RouteMainDialogWithItsPagesAndMenus)
{
    expect_same_window_in_both("rovd_route", {"frontend", "ops", "link", "platform"}, [] {
        ui::fake_services fake;
        route_window w;
        ui::test_driver drv(*w.dlg);
        EXPECT_TRUE(drv.choose_menu(32825)); // "新建设备": a row and the status line
        drv.pump();
        // The README's picture of the English window.
        if (const char* png = std::getenv("ROVD_SCREENSHOT_EN"); png && ui::language() == "en") {
            EXPECT_TRUE(drv.save_png(png));
        }
        return snapshot{shown_texts(w.dlg.get()), program_texts(w.dlg.get()), clipped_texts(w.dlg.get())};
    });
}

TEST(EnglishWindows, RouteModalDialogs)
{
    expect_same_window_in_both("rovd_route", {"frontend", "ops", "platform"}, [] {
        snapshot s;
        auto add = [&s](ui::dialog& d) {
            d.create();
            for (auto& t : shown_texts(&d))
                s.shown.push_back(t);
            for (auto& t : program_texts(&d))
                s.program.push_back(t);
            for (auto& t : clipped_texts(&d))
                s.clipped.push_back(t);
        };
        quar_pass_adj_dlg adj;
        add(adj);
        quar_pass_in_dlg in;
        add(in);
        CAboutDlg about;
        add(about);
        return s;
    });
}

TEST(EnglishWindows, RoutePatchDialogAndDebugConsole)
{
    expect_same_window_in_both("rovd_route", {"frontend", "ops", "platform"}, [] {
        ui::fake_services fake;
        route_window w;
        snapshot s;
        auto patch = std::make_unique<quar_update_patch>(*w.dlg, "RK5XXX", loopback, "127.0.0.1");
        patch->create();
        s.shown = shown_texts(patch.get());
        s.program = program_texts(patch.get());
        s.clipped = clipped_texts(patch.get());
        patch->stop_link();
        patch.reset();
        auto console = w.open_console();
        for (auto& t : shown_texts(console.get()))
            s.shown.push_back(t);
        for (auto& t : program_texts(console.get()))
            s.program.push_back(t);
        for (auto& t : clipped_texts(console.get()))
            s.clipped.push_back(t);
        console->stop_link();
        return s;
    });
}

TEST(EnglishWindows, MonitorMainDialogWithItsPages)
{
    expect_same_window_in_both("quar_RWQ_monitor", {"monitor", "platform"}, [] {
        ui::fake_services fake;
        monitor_window w;
        snapshot s{shown_texts(w.dlg.get()), program_texts(w.dlg.get()), clipped_texts(w.dlg.get())};
        // The I/O check window beside it.
        if (QWidget* check = w.open_io_check()) {
            for (auto& t : shown_texts(check))
                s.shown.push_back(t);
            for (auto& t : program_texts(check))
                s.program.push_back(t);
            for (auto& t : clipped_texts(check))
                s.clipped.push_back(t);
        }
        return s;
    });
}

// A settings file saved from the English window holds the same bytes as one
// saved from the Chinese window: the pages' texts reach the image through
// the controls' program texts, never through what they show.
TEST(EnglishWindows, SavedSettingsFileDoesNotDependOnTheLanguage)
{
    ui::ensure_application();
    std::string bytes[2];
    const char* langs[2] = {"zh", "en"};
    for (int i = 0; i < 2; ++i) {
        use_language(langs[i], "rovd_route");
        ui::fake_services fake;
        route_window w;
        const std::string path = (w.data.path() / "saved.dev").string();
        fake.file_answers.push_back(path);
        ui::test_driver drv(*w.dlg);
        ASSERT_TRUE(drv.choose_menu(32786)); // "保存<到文件>"
        drv.pump();
        ASSERT_TRUE(read_file_bytes(path, &bytes[i])) << langs[i];
    }
    use_language("zh", "rovd_route");
    EXPECT_FALSE(bytes[0].empty());
    EXPECT_EQ(bytes[0], bytes[1]);
}

} // namespace
} // namespace i18ntest
