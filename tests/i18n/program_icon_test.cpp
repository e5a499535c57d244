// Each program's windows carry its icon, as the window system gets it (the
// QWindow's icon, which becomes the title bar's and the task bar's): every
// size of the committed images, pixel for pixel those of the program, on
// the main window and on a window opened after it.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QWindow>

#include "frontend/main/about_dlg.h"
#include "platform/ui/modal_services.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/i18n/program_windows.h"

namespace i18ntest {
namespace {

// The icon a shown window hands the window system.
QIcon system_icon(QWidget& w)
{
    w.winId(); // its native window, as shown
    return w.windowHandle() ? w.windowHandle()->icon() : QIcon();
}

void expect_program_icon(const QIcon& icon, const char* program)
{
    ASSERT_FALSE(icon.isNull()) << program;
    const QList<QSize> sizes = icon.availableSizes();
    for (int s : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(s);
        EXPECT_TRUE(sizes.contains(QSize(s, s)));
        const QString file = QString(ROVD_ICONS_DIR "/") + program + "/" + QString::number(s) + ".png";
        const QImage want(file);
        ASSERT_FALSE(want.isNull()) << file.toStdString();
        EXPECT_EQ(icon.pixmap(QSize(s, s), 1.0).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  want.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(ProgramIcon, MainWindowsAndTheWindowsTheyOpenShowTheProgramsIcon)
{
    ui::ensure_application();
    ui::fake_services fake;
    {
        route_window w;
        expect_program_icon(system_icon(*w.dlg), "rovd_route");
        CAboutDlg about(w.dlg.get());
        about.create();
        ui::test_driver::pump();
        expect_program_icon(system_icon(about), "rovd_route");
    }
    {
        monitor_window w;
        expect_program_icon(system_icon(*w.dlg), "quar_RWQ_monitor");
    }
}

} // namespace
} // namespace i18ntest
