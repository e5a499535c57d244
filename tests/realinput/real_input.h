// Input as the window system delivers it. Mouse clicks and key presses go to
// a top-level QWindow through Qt's window-system entry points (Qt Test's
// QWindow overloads) and a close request goes in as a window manager sends
// it, so Qt applies modality, enabled state and visibility to them exactly
// as to a user's input. An event sent straight to a widget, or a handler
// called directly, passes a window that a modal dialog blocks; these do not.
//
// run_as_program() shows a dialog the way the programs do (run_modal through
// the real modal services) and runs the test's steps inside its loop.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

#include <QPoint>

#include "platform/ui/ui_test_driver.h"

class QWidget;
class QWindow;

namespace ui {
class list_view;
}

namespace realinput {

// The recording double of the modal services (message boxes, choosers,
// popups answered from queues), but with the real modal run, so a dialog
// run modally is shown with the modality the programs give it.
class program_services : public ui::fake_services {
public:
    int run_modal(ui::dialog& d) override;
};

// The window of the top-level widget that `w` lies in; null when that has
// never been shown.
QWindow* window_of(const QWidget* w);

// A click of `button` at `at` in w's coordinates (its centre when unset),
// delivered to w's top-level window at that point. False when w is not in a
// shown window (nothing is delivered then).
bool click(QWidget* w, Qt::MouseButton button = Qt::LeftButton, std::optional<QPoint> at = {},
           Qt::KeyboardModifiers mods = Qt::NoModifier);
bool double_click(QWidget* w, std::optional<QPoint> at = {});
// Control `id` of `d`: false when d has no such control.
bool click(const ui::dialog& d, int id);
// A cell of a list view (mods: Qt::ControlModifier adds a row to the selection).
bool click_cell(ui::list_view* lv, int row, int col, Qt::KeyboardModifiers mods = Qt::NoModifier);
bool double_click_cell(ui::list_view* lv, int row, int col);

// Keys to the window that `w` lies in; they reach that window's focus
// widget. ASCII text, '\r' being Return.
bool type(QWidget* w, std::string_view ascii);
bool press_key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier);

// The close request a window manager sends (the title bar's close box);
// false when the window is not shown.
bool close_request(QWidget* w);

// The title `menu` of d's menu bar, then its item `item`, both clicked.
// False when either is missing or the popup did not open.
bool choose_menu(const ui::dialog& d, std::string_view menu, std::string_view item);

// Whether a modal window blocks input to `w`'s window now.
bool blocked(const QWidget* w);

// Shows `d` as the programs do (d.run_modal(), with program_services or the
// real services installed) and calls `steps` from inside its loop once it
// is up. The steps end by closing the dialog; when it is still open after
// them, a close request is sent, and when that does not end it within
// `limit` it is ended (a test failure). Returns run_modal's result.
int run_as_program(ui::dialog& d, const std::function<void()>& steps,
                   std::chrono::milliseconds limit = std::chrono::seconds(60));

// Pumps the event loop until pred() holds or `limit` passes.
bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(8));

} // namespace realinput
