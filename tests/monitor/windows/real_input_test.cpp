// The bench monitor as a user works it: its main dialog runs as
// quar_RWQ_monitor runs it, and the address is typed, "连接" and "断开"
// clicked, through the window system's path, against the simulated module.
// A modeless window beside the main dialog keeps taking input (the monitor
// has none yet; one it grows must not be blocked by the main dialog).

#include <QFontMetrics>
#include <QLineEdit>

#include "tests/monitor/monitor_fixture.h"
#include "tests/realinput/real_input.h"

namespace montest {
namespace {

constexpr ui::control_spec probe_controls[] = {
    {1000, ui::kind::button, 10, 10, 60, 14, "probe"},
};

class RealInputMonitor : public monitor_test {
protected:
    RealInputMonitor() { create_in_setup_ = false; }

    // Replaces the text of an edit as a user does: click, select all, type.
    static void retype(QWidget* edit, const std::string& text)
    {
        ASSERT_TRUE(realinput::click(edit));
        ASSERT_TRUE(realinput::press_key(edit, Qt::Key_A, Qt::ControlModifier));
        ASSERT_TRUE(realinput::type(edit, text));
    }

    realinput::program_services program_;
};

TEST_F(RealInputMonitor, ConnectAndDisconnectByClicksWhileAWindowBesideItTakesInput)
{
    ui::dialog probe({.resource_id = 1, .caption = "probe", .w = 100, .h = 40, .controls = probe_controls});
    int probe_clicks = 0;
    probe.on(ui::event_kind::command, 1000, [&] { ++probe_clicks; });
    realinput::run_as_program(dlg(), [&] {
        EXPECT_EQ(drv().text(MON_ID_ADDRESS), "192.168.1.122");
        probe.create();
        ASSERT_TRUE(realinput::click(probe, 1000));
        EXPECT_EQ(probe_clicks, 1) << "the main dialog blocks the window beside it";
        probe.hide();

        retype(dlg().control(MON_ID_ADDRESS), ip_text(mod_.address()));
        retype(dlg().control(MON_ID_PORT), std::to_string(mod_.address().port));
        ASSERT_EQ(drv().text(MON_ID_ADDRESS), ip_text(mod_.address()));
        ASSERT_TRUE(realinput::click(dlg(), MON_ID_CONNECT));
        EXPECT_EQ(drv().text(MON_ID_STATUS), "Connect OK");
        EXPECT_TRUE(wait_frames(1)) << "the info request";
        EXPECT_TRUE(pump_until([&] {
            const std::string info = drv().text(MON_ID_INFO);
            return !info.empty() && info != "Get ...";
        })) << "the module's info reply shows";
        EXPECT_FALSE(drv().enabled(MON_ID_CONNECT));

        ASSERT_TRUE(realinput::click(dlg(), MON_ID_DISCONNECT));
        EXPECT_EQ(drv().text(MON_ID_STATUS), "Disconnect...");
        EXPECT_TRUE(drv().enabled(MON_ID_CONNECT));
        EXPECT_TRUE(rec_.wait_for(
            [](const std::vector<sim::conn_record>& conns) { return conns.size() == 1 && conns[0].closed; },
            std::chrono::seconds(5)))
            << "the module's connection ends";
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
    EXPECT_FALSE(dlg().isVisible()) << "the close box ends the program's dialog";
}

// The status line's large font fits its box: a text with underscores and
// descenders shows whole (nothing of the font's height is cut off), and the
// box stays clear of the pages under it.
TEST_F(RealInputMonitor, TheStatusLineIsTallEnoughForItsFont)
{
    realinput::run_as_program(dlg(), [&] {
        retype(dlg().control(MON_ID_ADDRESS), ip_text(mod_.address()));
        retype(dlg().control(MON_ID_PORT), std::to_string(mod_.address().port));
        ASSERT_TRUE(realinput::click(dlg(), MON_ID_CONNECT));
        EXPECT_EQ(drv().text(MON_ID_STATUS), "Connect OK");
        auto* status = qobject_cast<QLineEdit*>(dlg().control(MON_ID_STATUS));
        ASSERT_NE(status, nullptr);
        status->setText("Trend saved trend_2026-12-17T00-00-17_gjpqy");
        const QFontMetrics fm(status->font());
        EXPECT_GT(fm.height(), QFontMetrics(dlg().font()).height()) << "the status line has its large font";
        EXPECT_GE(status->height(), status->sizeHint().height())
            << "box " << status->height() << " px, the font needs " << status->sizeHint().height();
        EXPECT_LT(status->geometry().bottom(), dlg().control(MON_ID_TABS)->geometry().top());
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
}

} // namespace
} // namespace montest
