// Every top-level window of both programs, in Chinese and in English, fits
// the common small laptop screen (1280 x 720) with its frame and opens
// inside the screen it is on.
//
// What is measured: the suite runs on the offscreen platform with one
// 1280 x 720 screen (tests/i18n/screen_1280x720.json, set by the build for
// this suite). That platform has no window manager: the frame it reports is
// a thin border. So the size is checked with the decoration of a common
// desktop around the window (a title bar of 32 px, borders of 4 px), and
// the place with the frame the platform reports, where Qt put the window.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "frontend/device/quar_pass_adj_dlg.h"
#include "frontend/device/quar_pass_in_dlg.h"
#include "frontend/main/about_dlg.h"
#include "frontend/main/quar_dugx_info.h"
#include "frontend/patch/quar_update_patch.h"
#include "monitor/windows/trend_canvas.h"
#include "monitor/windows/trend_page.h"
#include "platform/ui/dialog.h"
#include "platform/ui/translate.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/program_windows.h"
#include "tests/i18n/window_texts.h"

namespace i18ntest {
namespace {

constexpr QSize laptop(1280, 720);
constexpr QMargins desktop_decoration(4, 32, 4, 4);

// The frame of a shown top-level window as a window manager would draw it.
QRect frame_of(const QWidget* w)
{
    const QRect client = w->geometry();
    const QRect reported = w->frameGeometry();
    const QMargins m(std::max(desktop_decoration.left(), client.left() - reported.left()),
                     std::max(desktop_decoration.top(), client.top() - reported.top()),
                     std::max(desktop_decoration.right(), reported.right() - client.right()),
                     std::max(desktop_decoration.bottom(), reported.bottom() - client.bottom()));
    return client.marginsAdded(m);
}

// Every shown top-level window now: its title and frame.
struct placed {
    std::string title;
    QRect frame;    // with a desktop's decoration
    QRect reported; // as the platform reports it
    QRect screen;
    QSize client;
};

std::vector<placed> shown_windows()
{
    std::vector<placed> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
            out.push_back({w->windowTitle().toStdString() + " (" + w->accessibleDescription().toStdString() + ")",
                           frame_of(w), w->frameGeometry(), w->screen() ? w->screen()->availableGeometry() : QRect(), w->size()});
    // Pictures of the windows and of their pages, for a look by eye, when asked for.
    if (const char* dir = std::getenv("ROVD_FIT_SHOTS"))
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && !w->accessibleDescription().isEmpty()) {
                const QString name = QString::fromUtf8(dir) + "/" + QString::fromStdString(ui::language()) + "-" +
                                     w->accessibleDescription() + "-" + QString::number(w->width());
                w->grab().save(name + ".png");
                for (ui::dialog* page : w->findChildren<ui::dialog*>())
                    if (page->is_page())
                        page->grab().save(name + "-page-" + page->accessibleDescription() + ".png");
            }
    return out;
}

void expect_inside(const std::vector<placed>& windows, const char* lang, int at_least)
{
    EXPECT_GE(static_cast<int>(windows.size()), at_least) << lang << ": fewer windows came up than opened";
    for (const placed& p : windows) {
        SCOPED_TRACE(std::string(lang) + " " + p.title);
        EXPECT_LE(p.frame.width(), laptop.width());
        EXPECT_LE(p.frame.height(), laptop.height());
        EXPECT_TRUE(p.screen.contains(p.reported))
            << "frame " << p.reported.x() << "," << p.reported.y() << " " << p.reported.width() << "x"
            << p.reported.height()
            << " outside the screen " << p.screen.width() << "x" << p.screen.height();
        if (std::getenv("ROVD_FIT_REPORT"))
            std::printf("%s %s: client %dx%d, frame %dx%d, at %d,%d\n", lang, p.title.c_str(), p.client.width(),
                        p.client.height(), p.frame.width(), p.frame.height(), p.reported.x(), p.reported.y());
    }
}

void expect_laptop_screen()
{
    ui::ensure_application();
    if (QGuiApplication::platformName() != "offscreen")
        GTEST_SKIP() << "a real display: its screen is the size it is";
    const QScreen* s = QGuiApplication::primaryScreen();
    ASSERT_TRUE(s);
    ASSERT_EQ(s->geometry().size(), laptop)
        << "run with QT_QPA_PLATFORM=offscreen:configfile=tests/i18n/screen_1280x720.json (as ctest does)";
}

class WindowsFitALaptop : public ::testing::TestWithParam<const char*> {};

TEST_P(WindowsFitALaptop, ConfigurationToolWindows)
{
    expect_laptop_screen();
    if (IsSkipped() || HasFatalFailure())
        return;
    const char* lang = GetParam();
    use_language(lang, "rovd_route");
    {
        ui::fake_services fake;
        route_window w;
        ui::test_driver drv(*w.dlg);
        EXPECT_TRUE(drv.choose_menu(32825)); // a new device: its pages filled in
        drv.pump();
        // The windows it opens, each over it as the program opens them.
        CAboutDlg about(w.dlg.get());
        about.create();
        quar_pass_adj_dlg adj(w.dlg.get());
        adj.create();
        quar_pass_in_dlg in(w.dlg.get());
        in.create();
        auto patch = std::make_unique<quar_update_patch>(*w.dlg, "RK5XXX", loopback, "127.0.0.1");
        patch->create();
        auto console = w.open_console();
        drv.pump(50);
        expect_inside(shown_windows(), lang, 6);
        console->stop_link();
        patch->stop_link();
    }
    use_language("zh", "rovd_route");
}

TEST_P(WindowsFitALaptop, BenchMonitorWindows)
{
    expect_laptop_screen();
    if (IsSkipped() || HasFatalFailure())
        return;
    const char* lang = GetParam();
    use_language(lang, "quar_RWQ_monitor");
    {
        ui::fake_services fake;
        monitor_window w;
        ASSERT_TRUE(w.open_io_check());
        expect_inside(shown_windows(), lang, 2);
        // The trend chart takes the page's whole width, however wide the
        // page has grown (the table leaves a margin of 2 units).
        const trend_page* trend = w.dlg->trend();
        EXPECT_GE(trend->canvas()->geometry().right(), trend->width() - 6) << lang;
        EXPECT_LE(trend->canvas()->geometry().right(), trend->width() - 1) << lang;
    }
    use_language("zh", "quar_RWQ_monitor");
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, WindowsFitALaptop, ::testing::Values("zh", "en"));

} // namespace
} // namespace i18ntest
