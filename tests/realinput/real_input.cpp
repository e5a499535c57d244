/*
 * Drives widgets with input sent to their top-level QWindow through QTest and Qt's window-system
 * interface, so events take the route a user's would. Each helper first finds the visible
 * top-level window and returns false when there is none. Points are mapped into window coordinates
 * and default to the widget's centre. Cell clicks, menu choice and close requests build on click
 * and key presses. run_as_program runs a dialog modally, runs the steps on its loop, then asks it
 * to close, with a watchdog that cancels it if it stays open.
 */
#include "tests/realinput/real_input.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qwindow_p.h>
#include <QtGui/qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"

namespace realinput {

int program_services::run_modal(ui::dialog& d)
{
    // This goes to the real services even while a test double is installed.
    return ui::real_services().run_modal(d);
}

QWindow* window_of(const QWidget* w)
{
    if (!w)
        return nullptr;
    QWidget* top = w->window();
    // A hidden top-level gives null, so every helper refuses input to hidden windows.
    return top && top->isVisible() ? top->windowHandle() : nullptr;
}

namespace {

// The point in the window's coordinates; a top-level widget's coordinates
// are its window's.
std::optional<QPoint> window_point(QWidget* w, std::optional<QPoint> at)
{
    if (!window_of(w) || !w->isVisible())
        return std::nullopt;
    // Maps the point into top-level coordinates. For example, a 40×20 widget at (10,20) in its
    // window, with no point given, uses its centre (19,9) and yields (29,29).
    return w->mapTo(w->window(), at ? *at : w->rect().center());
}

} // namespace

bool click(QWidget* w, Qt::MouseButton button, std::optional<QPoint> at, Qt::KeyboardModifiers mods)
{
    const std::optional<QPoint> p = window_point(w, at);
    if (!p)
        return false;
    // The click is delivered to the window, so it lands on whatever widget is at that point, which
    // is not necessarily w.
    QTest::mouseClick(window_of(w), button, mods, *p);
    return true;
}

bool double_click(QWidget* w, std::optional<QPoint> at)
{
    const std::optional<QPoint> p = window_point(w, at);
    if (!p)
        return false;
    QTest::mouseDClick(window_of(w), Qt::LeftButton, Qt::NoModifier, *p);
    return true;
}

bool click(const ui::dialog& d, int id)
{
    QWidget* w = d.control(id);
    // An id with no control gives false.
    return w && click(w);
}

bool click_cell(ui::list_view* lv, int row, int col, Qt::KeyboardModifiers mods)
{
    // Row and column are range-checked before cell_rect is used, and the click goes to the cell's
    // centre in viewport coordinates.
    if (!lv || row < 0 || row >= lv->row_count() || col < 0 || col >= lv->column_count())
        return false;
    return click(lv->viewport(), Qt::LeftButton, lv->cell_rect(row, col).center(), mods);
}

bool double_click_cell(ui::list_view* lv, int row, int col)
{
    if (!lv || row < 0 || row >= lv->row_count() || col < 0 || col >= lv->column_count())
        return false;
    return double_click(lv->viewport(), lv->cell_rect(row, col).center());
}

bool type(QWidget* w, std::string_view ascii)
{
    QWindow* win = window_of(w);
    if (!win)
        return false;
    for (char c : ascii) {
        // '\r' becomes Return, and any other character is clicked as that key. Keys go to the
        // window's focus widget, not necessarily w.
        if (c == '\r')
            QTest::keyClick(win, Qt::Key_Return);
        else
            QTest::keyClick(win, c);
    }
    return true;
}

bool press_key(QWidget* w, Qt::Key key, Qt::KeyboardModifiers mods)
{
    QWindow* win = window_of(w);
    if (!win)
        return false;
    QTest::keyClick(win, key, mods);
    return true;
}

bool close_request(QWidget* w)
{
    QWindow* win = window_of(w);
    if (!win)
        return false;
    // Synchronous delivery handles the close event before the call returns; processEvents then
    // runs whatever that handling posted.
    QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(win);
    QCoreApplication::processEvents();
    return true;
}

bool choose_menu(const ui::dialog& d, std::string_view menu, std::string_view item)
{
    QMenuBar* bar = d.menu_bar();
    if (!bar)
        return false;
    const QString title = QString::fromUtf8(menu.data(), static_cast<qsizetype>(menu.size()));
    const QString entry = QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size()));
    QAction* top = nullptr;
    for (QAction* a : bar->actions())
        if (a->text() == title)
            top = a;
    // Clicking the title opens the popup asynchronously, hence the wait of up to 2 s.
    if (!top || !top->menu() || !click(bar, Qt::LeftButton, bar->actionGeometry(top).center()))
        return false;
    QMenu* popup = top->menu();
    if (!wait_until([popup] { return popup->isVisible(); }, std::chrono::seconds(2)))
        return false;
    for (QAction* a : popup->actions()) {
        if (a->text() != entry)
            continue;
        const QPoint at = popup->actionGeometry(a).center();
        // The pointer is moved first so the item is hovered and active before the click.
        QTest::mouseMove(window_of(popup), at);
        return click(popup, Qt::LeftButton, at);
    }
    // When no entry matches, the popup is closed so it does not stay open and block later input.
    popup->close();
    return false;
}

bool blocked(const QWidget* w)
{
    QWindow* win = window_of(w);
    // This reads a private Qt flag that is set while a modal window blocks this one.
    return win && qt_window_private(win)->blockedByModalWindow;
}

int run_as_program(ui::dialog& d, const std::function<void()>& steps, std::chrono::milliseconds limit)
{
    // The QPointer becomes null if the steps delete the dialog, so later checks do not touch a
    // freed object.
    QPointer<ui::dialog> guard(&d);
    // A zero timer fires only once run_modal's loop is running, so the steps run inside the modal
    // loop.
    QTimer::singleShot(0, &d, [guard, steps] {
        steps();
        // If the steps left the dialog open, it gets a close request like a user's.
        if (guard && guard->isVisible())
            close_request(guard);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the dialog is still up at the limit, a failure is recorded and the dialog ends as
    // id_cancel, so run_modal returns instead of hanging.
    QObject::connect(&watchdog, &QTimer::timeout, &d, [guard] {
        if (!guard || !guard->isVisible())
            return;
        ADD_FAILURE() << "the dialog did not end on its close request";
        guard->end_dialog(ui::id_cancel);
    });
    // The limit is counted from before run_modal, so it covers the time the steps take too.
    watchdog.start(static_cast<int>(limit.count()));
    return d.run_modal();
}

bool wait_until(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    // The predicate is checked while events are pumped every 5 ms, until it holds or the limit
    // passes.
    return ui::test_driver::pump_until(pred, limit, 5);
}

} // namespace realinput
