/*
 * Opens the configuration tool's and the bench monitor's main dialogs over temporary data folders,
 * then pumps events so that they are shown. The route window is given a one-adapter loopback table
 * and a single device list, both set before create(). Each destructor runs the dialog's close
 * handler before destroying it. open_io_check reaches the I/O check window through real clicks.
 */
#include "tests/i18n/program_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTabBar>

#include "ops/decode/monitor_ids.h"
#include "monitor/windows/trend_page.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/realinput/real_input.h"

namespace i18ntest {

route_window::route_window()
{
    // The one adapter has the loopback address as both its gateway and its only address, with mask
    // 0xFF000000.
    adapters.set_source([](std::vector<system_adapter>* out) {
        system_adapter lo;
        lo.description = "lo-test";
        lo.gateway = loopback;
        lo.addresses.push_back({loopback, 0xFF000000u});
        out->assign(1, lo);
        return true;
    });
    dlg = std::make_unique<rovd_route_main>(data.path());
    dlg->search().adapters = &adapters;
    // The search and the server are given the same device list.
    dlg->search().devices = &devices;
    dlg->search().cfg.wildcard_receiver = false;
    dlg->server().devices = &devices;
    dlg->create();
    ui::test_driver::pump();
}

route_window::~route_window()
{
    // The close handler runs while the dialog still exists; reset() then destroys it.
    dlg->on_close();
    dlg.reset();
}

std::unique_ptr<quar_dugx_info> route_window::open_console()
{
    device_record rec;
    rec.info.set_ipv4(loopback);
    rec.info.set_name("RK5XXX");
    rec.mode = DEVICE_MODE_LOCAL;
    auto console = std::make_unique<quar_dugx_info>(dlg.get(), rec);
    console->create();
    return console;
}

monitor_window::monitor_window()
{
    session.data_dir = data.path();
    dlg = std::make_unique<quar_RWQ_monitor_dlg>(session);
    dlg->create();
    ui::test_driver::pump();
}

monitor_window::~monitor_window()
{
    dlg->monitor_on_close();
    dlg.reset();
}

QWidget* monitor_window::open_io_check()
{
    QTabBar* bar = dlg->tab(MON_ID_TABS)->bar();
    // This clicks the third tab, then waits until the trend page is visible before clicking its
    // I/O check control.
    EXPECT_TRUE(realinput::click(bar, Qt::LeftButton, bar->tabRect(2).center()));
    EXPECT_TRUE(realinput::wait_until([&] { return dlg->trend()->isVisible(); }));
    EXPECT_TRUE(realinput::click(*dlg->trend(), TREND_ID_IO_CHECK));
    QWidget* check = nullptr;
    EXPECT_TRUE(realinput::wait_until([&] {
        // A window is matched by its accessible description. If several visible windows match, the
        // last one found is returned; if none comes up, the result is null.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->accessibleDescription() == "140")
                check = w;
        return check != nullptr;
    })) << "the I/O check window did not come up";
    return check;
}

} // namespace i18ntest
