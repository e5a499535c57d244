// Controls by id, the message map, timers, closing, modal runs and the
// test driver acting as a user would.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

// Exercises ui::dialog through a table of controls placed in dialog units, each with an id, kind,
// text and style. recording_dialog collects four event kinds for nine ids into one vector. The
// fixture creates it in SetUp and drives it with a test_driver, whose actions act as a user would
// and return false when the control cannot take them. Changes made through the dialog's own
// setters are checked to send no message, apart from set_text on an edit.
constexpr ui::control_spec controls[] = {
    {1106, ui::kind::edit, 8, 4, 100, 13},
    {1107, ui::kind::static_text, 8, 20, 100, 10, "label"},
    {1000, ui::kind::button, 120, 4, 50, 14, "搜索"},
    {1001, ui::kind::button, 120, 20, 50, 14, "disabled", ui::style::disabled},
    {1002, ui::kind::button, 120, 36, 50, 14, "hidden", ui::style::hidden},
    {1144, ui::kind::check_box, 8, 34, 100, 10, "channel control"},
    {1182, ui::kind::drop_list, 8, 48, 100, 60},
    {1023, ui::kind::drop_edit, 8, 64, 100, 60},
    {1242, ui::kind::progress, 8, 80, 160, 10},
    {1300, ui::kind::multiline_edit, 8, 92, 160, 30, "", ui::style::read_only},
};

// A dialog that records what its message map received.
class recording_dialog : public ui::dialog {
public:
    recording_dialog() : ui::dialog({.resource_id = 146, .caption = "rec", .w = 180, .h = 130, .controls = controls})
    {
        // Each of the 36 kind and id pairs gets the same recorder. 7 is no control but the timer
        // id used below, while 1107 and 1242 are left out, so nothing of theirs is recorded.
        for (ui::event_kind k : {ui::event_kind::command, ui::event_kind::sel_change, ui::event_kind::edit_change,
                                 ui::event_kind::timer})
            for (int id : {1000, 1001, 1002, 1144, 1182, 1023, 1106, 1300, 7})
                on(k, id, [this](const ui::msg& m) { got.push_back(m); });
    }
    std::vector<ui::msg> got;
    int inits = 0;

protected:
    void on_init() override { ++inits; }
};

struct DialogTest : testing::Test {
    recording_dialog d;
    // Declared after d, so it is built on an existing dialog object, and SetUp calls create
    // afterwards.
    ui::test_driver t{d};
    void SetUp() override { d.create(); }
    int count(ui::event_kind k, int id) const
    {
        return static_cast<int>(std::count_if(d.got.begin(), d.got.end(),
                                              [&](const ui::msg& m) { return m.kind == k && m.id == id; }));
    }
};

TEST_F(DialogTest, ClicksReachTheMapOnlyFromUsableButtons)
{
    EXPECT_EQ(d.inits, 1);
    d.create();
    EXPECT_EQ(d.inits, 1) << "on_init runs once";

    // The driver returns whether the control took the click; a disabled or hidden button refuses
    // it and nothing reaches the map.
    EXPECT_TRUE(t.click(1000));
    EXPECT_FALSE(t.click(1001)) << "disabled";
    EXPECT_FALSE(t.click(1002)) << "hidden";
    EXPECT_EQ(count(ui::event_kind::command, 1000), 1);
    EXPECT_EQ(count(ui::event_kind::command, 1001), 0);
    EXPECT_EQ(count(ui::event_kind::command, 1002), 0);
    // Enabling and showing from code make both buttons clickable, and each click then gives one
    // command.
    d.enable(1001);
    d.show_control(1002);
    EXPECT_TRUE(t.click(1001));
    EXPECT_TRUE(t.click(1002));
    EXPECT_EQ(count(ui::event_kind::command, 1001), 1);
    EXPECT_EQ(count(ui::event_kind::command, 1002), 1);

    EXPECT_EQ(t.checked(1144), 0);
    // A user click on the check box flips its state from 0 to 1 and also sends a command.
    EXPECT_TRUE(t.click(1144));
    EXPECT_EQ(t.checked(1144), 1);
    EXPECT_EQ(count(ui::event_kind::command, 1144), 1);
    d.set_check(1144, 0);
    EXPECT_EQ(t.checked(1144), 0);
    EXPECT_EQ(count(ui::event_kind::command, 1144), 1) << "setting by code sends nothing";

    EXPECT_FALSE(d.send_command(4711)) << "an id without an entry does nothing";
}

TEST_F(DialogTest, ComboItemsDataAndSelection)
{
    d.combo_add(1182, "Main", 0);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(d.combo_add(1182, c_format("M%d", i), 100 + i), i);
    EXPECT_EQ(d.combo_count(1182), 7);
    EXPECT_EQ(d.combo_sel(1182), -1) << "a list starts with nothing selected";
    EXPECT_EQ(d.text(1182), "");
    d.combo_set_sel(1182, 0);
    EXPECT_EQ(d.text(1182), "Main");
    EXPECT_EQ(count(ui::event_kind::sel_change, 1182), 0) << "selection by code sends nothing";

    // A user selection of row 3 sends one sel_change whose row field is 3, read back through
    // got.back() below.
    EXPECT_TRUE(t.select_combo(1182, 3));
    EXPECT_EQ(t.combo_sel(1182), 3);
    EXPECT_EQ(d.combo_text(1182, 3), "M3");
    EXPECT_EQ(d.combo_data(1182, 3), 103);
    EXPECT_EQ(d.combo_data(1182, 99), 0);
    EXPECT_EQ(d.combo_find_exact(1182, "M5"), 5);
    // Only whole-text matches count: M is a prefix of every item yet finds nothing.
    EXPECT_EQ(d.combo_find_exact(1182, "M"), -1);
    ASSERT_EQ(count(ui::event_kind::sel_change, 1182), 1);
    EXPECT_EQ(d.got.back().row, 3);

    d.combo_set_dropped_width(1182, 400);
    EXPECT_GE(d.control_as<QComboBox>(1182)->view()->minimumWidth(), 400);

    d.combo_set_sel(1182, 42);
    EXPECT_EQ(d.combo_sel(1182), -1) << "an index outside the list selects nothing";
    d.combo_clear(1182);
    EXPECT_EQ(d.combo_count(1182), 0);

    // The editable kind: its text is the edit text, typing is an edit change.
    d.combo_add(1023, "9600");
    EXPECT_TRUE(t.set_text(1023, "115200"));
    EXPECT_EQ(t.text(1023), "115200");
    EXPECT_EQ(count(ui::event_kind::edit_change, 1023), 1);
}

TEST_F(DialogTest, TextsNumbersProgressAndStates)
{
    d.set_text(1106, "状态");
    EXPECT_EQ(t.text(1106), "状态");
    // Unlike set_check and combo_set_sel, set_text from code on an edit does send an edit change.
    EXPECT_EQ(count(ui::event_kind::edit_change, 1106), 1);
    d.set_int(1106, -55555);
    EXPECT_EQ(t.text(1106), "-55555");
    d.set_text(1107, "new label");
    EXPECT_EQ(t.text(1107), "new label");
    d.set_text(1000, "启动");
    EXPECT_EQ(t.text(1000), "启动");
    EXPECT_FALSE(t.set_text(1300, "x")) << "read-only";
    EXPECT_EQ(t.text(4242), "");

    d.progress_set_range(1242, 0, 6);
    d.progress_set_pos(1242, 4);
    EXPECT_EQ(d.progress_pos(1242), 4);
    // With range 0 to 6, position 9 is clamped to 6.
    d.progress_set_pos(1242, 9);
    EXPECT_EQ(d.progress_pos(1242), 6) << "kept inside the range";

    // Percent signs stay literal: the caption is not used as a format.
    d.set_caption("%s %s");
    EXPECT_EQ(d.caption(), "%s %s");
    d.set_font(1300, "Tahoma", 20, 100);
    EXPECT_EQ(d.control(1300)->font().pixelSize(), 20);
}

TEST_F(DialogTest, TimersTickByIdUntilKilled)
{
    d.set_timer(7, 5);
    EXPECT_TRUE(d.timer_running(7));
    // Pumps in slices of 10 until three ticks arrive, bounded at 200 rounds so a timer that never
    // fires fails instead of hanging.
    for (int i = 0; i < 200 && count(ui::event_kind::timer, 7) < 3; ++i)
        t.pump(10);
    const int ticks = count(ui::event_kind::timer, 7);
    EXPECT_GE(ticks, 3);
    d.kill_timer(7);
    EXPECT_FALSE(d.timer_running(7));
    t.pump(30);
    EXPECT_EQ(count(ui::event_kind::timer, 7), ticks);
    // fire_timer delivers one tick by id even though the timer is stopped.
    t.fire_timer(7);
    EXPECT_EQ(count(ui::event_kind::timer, 7), ticks + 1);
}

TEST(DialogModal, RunsThroughTheServicesAndEndsWithItsResult)
{
    ui::fake_services fake;
    recording_dialog d;
    // Runs while the dialog is shown modally; what it returns becomes run_modal's result, here
    // id_ok after end_dialog.
    fake.on_modal = [](ui::dialog& dlg) {
        ui::test_driver t(dlg);
        EXPECT_TRUE(dlg.isVisible());
        t.set_text(1106, "secret");
        dlg.end_dialog(ui::id_ok);
        return dlg.result();
    };
    EXPECT_EQ(d.run_modal(), ui::id_ok);
    EXPECT_EQ(d.inits, 1);
    // modal_runs records the resource id of each modal run, so this means exactly one run of 146.
    EXPECT_EQ(fake.modal_runs, std::vector<int>{146});
    EXPECT_EQ(d.text(1106), "secret");
    // After the run the dialog is hidden but keeps the text typed during it.
    EXPECT_FALSE(d.isVisible());
}

TEST(DialogClose, CloseGoesToTheMapOrEndsWithCancel)
{
    ui::fake_services fake;
    {
        recording_dialog d;
        int result = -1;
        fake.on_modal = [&](ui::dialog& dlg) {
            dlg.close(); // the close box: no entry, so IDCANCEL, so the dialog ends
            return dlg.result();
        };
        result = d.run_modal();
        EXPECT_EQ(result, ui::id_cancel);
    }
    {
        recording_dialog d;
        int closes = 0;
        // With a close entry in the map, close only calls it and the dialog stays shown.
        d.on(ui::event_kind::close, 0, [&] { ++closes; });
        d.create();
        d.close();
        EXPECT_EQ(closes, 1);
        EXPECT_TRUE(d.isVisible()) << "the handler decides";
    }
}

TEST(DialogPage, EscapeDoesNotCloseAPage)
{
    ui::dialog main({.resource_id = 102, .caption = "main", .w = 200, .h = 150});
    ui::dialog page({.resource_id = 151, .w = 180, .h = 100, .controls = controls}, &main, ui::dialog::window::child);
    int cancels = 0;
    main.on(ui::event_kind::command, ui::id_cancel, [&] { ++cancels; });
    main.create();
    page.create();
    ui::test_driver t(page);
    t.key(Qt::Key_Escape, page.control(1106));
    EXPECT_TRUE(page.isVisible());
    EXPECT_EQ(cancels, 1) << "the key goes on to the dialog that holds the page";
}

} // namespace
