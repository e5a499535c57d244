// Which window a modal dialog blocks, seen through input as the window system
// delivers it: a dialog run as a program's main dialog blocks no other
// window, and a dialog, message box or chooser run modally over a window
// blocks that window only, while a modeless top-level window beside it
// (a debug console, a patch dialog) keeps taking clicks and close requests.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/ui/ui.h"
#include "tests/realinput/real_input.h"
#include "tests/platform/ui/qt_environment.h"

namespace {

constexpr int ID_BUTTON = 1000;

constexpr ui::control_spec one_button[] = {
    {ID_BUTTON, ui::kind::button, 10, 10, 60, 14, "press"},
};

constexpr ui::control_spec ok_button[] = {
    {ui::id_ok, ui::kind::button, 10, 10, 60, 14, "OK"},
};

ui::dialog_spec spec(int id, const char* caption)
{
    return {.resource_id = id, .caption = caption, .w = 120, .h = 60, .controls = one_button};
}

// A top-level dialog that counts the clicks and close requests it gets.
struct counted {
    explicit counted(int id, const char* caption, QWidget* owner = nullptr) : d(spec(id, caption), owner)
    {
        d.on(ui::event_kind::command, ID_BUTTON, [this] { ++clicks; });
        d.on(ui::event_kind::close, 0, [this] {
            ++closes;
            d.end_dialog(ui::id_cancel);
        });
    }
    ui::dialog d;
    int clicks = 0;
    int closes = 0;
};

class RealInputModality : public testing::Test {
protected:
    realinput::program_services services_;
};

TEST_F(RealInputModality, AMainDialogRunAsTheProgramDoesBlocksNoOtherWindow)
{
    counted main(102, "main");
    counted side(138, "side"); // parentless and modeless, as a debug console
    int result = -1;
    result = realinput::run_as_program(main.d, [&] {
        side.d.create();
        ASSERT_TRUE(realinput::wait_until([&] { return side.d.isVisible(); }));
        EXPECT_FALSE(realinput::blocked(&side.d));
        ASSERT_TRUE(realinput::click(side.d, ID_BUTTON));
        EXPECT_EQ(side.clicks, 1) << "a click on the modeless window beside the main dialog";
        ASSERT_TRUE(realinput::click(main.d, ID_BUTTON));
        EXPECT_EQ(main.clicks, 1);
        ASSERT_TRUE(realinput::close_request(&side.d));
        EXPECT_EQ(side.closes, 1) << "the close box of the modeless window";
        EXPECT_FALSE(side.d.isVisible());
        ASSERT_TRUE(realinput::close_request(&main.d));
    });
    EXPECT_EQ(main.closes, 1) << "the main dialog's close box ends its run";
    EXPECT_EQ(result, ui::id_cancel);
    EXPECT_FALSE(main.d.isVisible());
}

// One modal window over the main dialog, opened through the real services.
struct modal_case {
    const char* name;
    std::function<void(ui::dialog& owner)> open; // returns when the window has closed
};

const modal_case modal_cases[] = {
    {"modal dialog", [](ui::dialog& owner) {
         counted pw(146, "password", &owner);
         EXPECT_EQ(pw.d.run_modal(), ui::id_cancel);
         EXPECT_EQ(pw.closes, 1);
     }},
    {"message box", [](ui::dialog& owner) {
         EXPECT_EQ(ui::real_services().message_box(&owner, "text", "caption", ui::mb_ok_cancel), ui::id_cancel);
     }},
    {"file dialog", [](ui::dialog& owner) {
         std::string path = "unchanged";
         ui::file_dialog_args a;
         a.filter = "(*.*)|*.*||";
         EXPECT_FALSE(ui::real_services().file_dialog(&owner, a, &path));
         EXPECT_EQ(path, "unchanged");
     }},
    {"folder chooser", [](ui::dialog& owner) {
         std::string folder = "/tmp";
         EXPECT_FALSE(ui::real_services().choose_folder(&owner, "Select Patch File Direction", &folder));
     }},
};

TEST_F(RealInputModality, AModalWindowBlocksOnlyTheWindowItBelongsTo)
{
    for (const modal_case& c : modal_cases) {
        SCOPED_TRACE(c.name);
        counted main(102, "main");
        counted side(9, "side");
        bool checked = false;
        realinput::run_as_program(main.d, [&] {
            side.d.create();
            ASSERT_TRUE(realinput::wait_until([&] { return side.d.isVisible(); }));
            // The checks run inside the modal window's own loop, then close it.
            QTimer::singleShot(0, &main.d, [&] {
                QWidget* modal = nullptr;
                ASSERT_TRUE(realinput::wait_until([&] { return (modal = QApplication::activeModalWidget()); }));
                EXPECT_EQ(modal->windowModality(), Qt::WindowModal);
                EXPECT_TRUE(realinput::blocked(&main.d));
                EXPECT_FALSE(realinput::blocked(&side.d));
                realinput::click(main.d, ID_BUTTON);
                EXPECT_EQ(main.clicks, 0) << "the owner is blocked";
                realinput::close_request(&main.d);
                EXPECT_EQ(main.closes, 0) << "and so is its close box";
                ASSERT_TRUE(realinput::click(side.d, ID_BUTTON));
                EXPECT_EQ(side.clicks, 1) << "the window beside it is not";
                const QPointer<QWidget> open = modal;
                ASSERT_TRUE(realinput::close_request(modal));
                EXPECT_FALSE(open && open->isVisible()) << "its close box ends it";
                if (auto* d = qobject_cast<QDialog*>(open.data()); d && d->isVisible())
                    d->reject(); // never leave the test inside its loop
                checked = true;
            });
            c.open(main.d);
            EXPECT_TRUE(checked);
            ASSERT_TRUE(realinput::click(main.d, ID_BUTTON));
            EXPECT_EQ(main.clicks, 1) << "the owner takes input again";
            realinput::close_request(&side.d);
        });
        EXPECT_EQ(main.closes, 1);
    }
}

TEST_F(RealInputModality, ADialogWaitingForItsAnswerIsNotRunASecondTime)
{
    counted main(102, "main");
    ui::dialog pw({.resource_id = 146, .caption = "password", .w = 120, .h = 60, .controls = ok_button}, &main.d);
    int first = -1, second = -1;
    realinput::run_as_program(main.d, [&] {
        QTimer::singleShot(0, &main.d, [&] {
            ASSERT_TRUE(realinput::wait_until([&] { return pw.isVisible(); }));
            second = pw.run_modal(); // a second worker's request meanwhile
            EXPECT_TRUE(pw.isVisible()) << "the first request still waits";
            ASSERT_TRUE(realinput::click(pw, ui::id_ok));
        });
        first = pw.run_modal();
    });
    EXPECT_EQ(first, ui::id_ok) << "the first request gets the answer";
    EXPECT_NE(second, ui::id_ok) << "the second is refused at once";
}

} // namespace
