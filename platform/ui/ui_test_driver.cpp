/*
 * Drives a dialog headless the way a user would, and stands in for the modal services in tests.
 * Each test_driver input first finds its control by id through reachable, which refuses missing,
 * disabled or hidden controls. It then acts by sending synthetic Qt events or by calling the
 * widget's own user-level operation. pump and pump_until run the Qt event loop, so posted work,
 * timers and deferred deletes happen between steps. fake_services installs itself as the current
 * services while it exists, records each request and answers from the front of its queues.
 */
#include "platform/ui/ui_test_driver.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"

namespace ui {

QApplication* ensure_application()
{
    // An application that already exists is reused, so repeated calls across tests share one
    // instance.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return app;
    // The platform plugin is chosen when QApplication is constructed, so the offscreen default
    // must be in the environment before that; a value set by the caller is left alone.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv for its whole life, so they are static here
    // rather than locals.
    static int argc = 1;
    static char arg0[] = "rovd_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

namespace {

// A user can only reach a control that is there, shown and enabled.
QWidget* reachable(const dialog& d, int id)
{
    // A disabled ancestor also leaves the control disabled, so this single test covers disabled
    // parents.
    QWidget* w = d.control(id);
    if (!w || !w->isEnabled())
        return nullptr;
    // The walk stops at the dialog itself, so only hidden containers between the control and the
    // dialog count; a dialog that is not shown still lets its controls be reached.
    for (QWidget* p = w; p && p != &d; p = p->parentWidget())
        if (p->isHidden())
            return nullptr;
    return w;
}

void send_mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // Press and release report the left button as the event's button; the buttons-held set
    // differs, since after a release no button is down.
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void click_at(QWidget* target, QPoint pos, bool twice)
{
    send_mouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    send_mouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    // Qt's double click arrives as press, release, double-click, release, so the first pair is
    // always sent and the second follows.
    if (twice) {
        send_mouse(target, QEvent::MouseButtonDblClick, pos, Qt::LeftButton);
        send_mouse(target, QEvent::MouseButtonRelease, pos, Qt::NoButton);
    }
}

list_view* reachable_list(const dialog& d, int id, int row, int col)
{
    auto* lv = qobject_cast<list_view*>(reachable(d, id));
    if (!lv || row < 0 || row >= lv->row_count() || col < 0 || col >= lv->column_count())
        return nullptr;
    // The cell is scrolled into view before its rectangle is taken, so the centre clicked later
    // lies inside the visible viewport.
    lv->scrollTo(lv->model()->index(row, col)); // a user scrolls the cell into view first
    return lv;
}

} // namespace

bool test_driver::set_text(int id, std::string_view utf8)
{
    QWidget* w = reachable(d_, id);
    const QString t = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (e->isReadOnly())
            return false;
        e->setText(t);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        if (m->isReadOnly())
            return false;
        m->setPlainText(t);
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable()) {
        c->setEditText(t);
        d_.dispatch(msg{event_kind::edit_change, id});
    } else {
        return false;
    }
    return true;
}

bool test_driver::click(int id)
{
    auto* b = qobject_cast<QAbstractButton*>(reachable(d_, id));
    if (!b)
        return false;
    b->click();
    return true;
}

bool test_driver::select_combo(int id, int index)
{
    auto* c = qobject_cast<QComboBox*>(reachable(d_, id));
    if (!c || index < 0 || index >= c->count())
        return false;
    c->setCurrentIndex(index);
    // setCurrentIndex alone does not emit activated, which Qt raises only for user picks, so it is
    // emitted here to look like one.
    emit c->activated(index);
    return true;
}

bool test_driver::select_tab(int id, int index)
{
    auto* t = qobject_cast<tab_control*>(reachable(d_, id));
    if (!t || index < 0 || index >= t->count())
        return false;
    t->bar()->setCurrentIndex(index);
    return true;
}

bool test_driver::choose_menu(int command_id)
{
    if (!d_.menu_bar())
        return false;
    // findChildren searches recursively, so actions of nested menus are found too; submenu entries
    // and separators are skipped, and the first enabled action whose data equals the command id is
    // triggered.
    for (QAction* a : d_.menu_bar()->findChildren<QAction*>()) {
        if (!a->menu() && !a->isSeparator() && a->data().toInt() == command_id && a->isEnabled()) {
            a->trigger();
            return true;
        }
    }
    return false;
}

bool test_driver::click_cell(int list_id, int row, int col)
{
    list_view* lv = reachable_list(d_, list_id, row, col);
    if (!lv)
        return false;
    // cell_rect is taken in viewport coordinates, so the events go to the viewport and not to the
    // view itself.
    click_at(lv->viewport(), lv->cell_rect(row, col).center(), false);
    return true;
}

bool test_driver::double_click_cell(int list_id, int row, int col)
{
    list_view* lv = reachable_list(d_, list_id, row, col);
    if (!lv)
        return false;
    click_at(lv->viewport(), lv->cell_rect(row, col).center(), true);
    return true;
}

bool test_driver::click_column(int list_id, int col)
{
    auto* lv = qobject_cast<list_view*>(reachable(d_, list_id));
    if (!lv || col < 0 || col >= lv->column_count())
        return false;
    QHeaderView* h = lv->horizontalHeader();
    // The section's middle: a section at viewport x 100 and 80 wide is clicked at x 140, halfway
    // down the header.
    const QPoint p(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
    click_at(h->viewport(), p, false);
    return true;
}

bool test_driver::select_rows(int list_id, std::initializer_list<int> rows)
{
    auto* lv = qobject_cast<list_view*>(reachable(d_, list_id));
    if (!lv)
        return false;
    // The earlier selection is cleared first, so the rows listed become the whole selection.
    lv->clearSelection();
    for (int r : rows)
        lv->select_row(r);
    return true;
}

bool test_driver::context_menu(int id)
{
    QWidget* w = reachable(d_, id);
    if (!w)
        return false;
    const QPoint local = w->rect().center();
    QWidget* target = w;
    // Item views take mouse and context-menu events on their viewport, so for a list the event
    // goes there, with the point mapped into the viewport.
    if (auto* lv = qobject_cast<list_view*>(w))
        target = lv->viewport();
    QContextMenuEvent e(QContextMenuEvent::Mouse, target->mapFrom(w, local), w->mapToGlobal(local));
    QApplication::sendEvent(target, &e);
    return true;
}

bool test_driver::key(int qt_key, QWidget* w)
{
    QWidget* target = w ? w : QApplication::focusWidget();
    if (!target)
        return false;
    // Return and Enter carry the text "\r" as a real key press does; other keys carry no text.
    const QString text = (qt_key == Qt::Key_Return || qt_key == Qt::Key_Enter) ? QStringLiteral("\r") : QString();
    QKeyEvent press(QEvent::KeyPress, qt_key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    const bool accepted = press.isAccepted();
    // Focus is looked up again because handling the press may have moved it; the release goes to
    // whatever holds focus now.
    if (QWidget* again = w ? w : QApplication::focusWidget()) {
        QKeyEvent release(QEvent::KeyRelease, qt_key, Qt::NoModifier, text);
        QApplication::sendEvent(again, &release);
    }
    return accepted;
}

// No real timer runs; the timer message is dispatched to the dialog directly.
void test_driver::fire_timer(int id) { d_.dispatch(msg{event_kind::timer, id}); }

void test_driver::pump(int ms)
{
    // A real event loop for the time asked, so timers and queued calls run.
    if (ms > 0) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A plain flush of posted events does not run deferred deletes, so they are flushed separately
    // to let deleteLater objects go.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

bool test_driver::pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit, int step_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        // At the deadline pred is checked once more, so a condition met during the last pump still
        // counts.
        if (std::chrono::steady_clock::now() >= deadline)
            return pred();
        pump(step_ms);
    }
    return true;
}

std::string test_driver::cell(int list_id, int row, int col) const
{
    // State is read through the dialog, not reachable, so hidden or disabled lists can still be
    // read; a missing list gives an empty string or 0 rows.
    auto* lv = d_.list(list_id);
    return lv ? lv->text(row, col) : std::string();
}

int test_driver::row_count(int list_id) const
{
    auto* lv = d_.list(list_id);
    return lv ? lv->row_count() : 0;
}

bool test_driver::save_png(const std::string& path) const
{
    const QPixmap p = d_.grab();
    return !p.isNull() && p.save(QString::fromStdString(path), "PNG");
}

// The previous services are saved and restored in the destructor, so nested fakes unwind in
// reverse order of creation.
fake_services::fake_services() : prev_(set_services(this)) {}
fake_services::~fake_services() { set_services(prev_); }

int fake_services::message_box(QWidget*, const std::string& text, const std::string& caption, unsigned type)
{
    boxes.push_back(box{text, caption, type});
    if (!box_answers.empty()) {
        const int a = box_answers.front();
        box_answers.pop_front();
        return a;
    }
    // Only the low four bits choose the button set, so other bits in type do not change the
    // default answer.
    switch (type & 0xF) {
    case mb_ok_cancel: return id_cancel;
    case mb_yes_no: return id_no;
    default: return id_ok;
    }
}

namespace {
template <class Q>
bool answer(Q& q, std::string* out)
{
    if (q.empty())
        return false;
    auto a = q.front();
    q.pop_front();
    // An empty optional in the queue is used up and answers cancel, leaving *out unchanged.
    if (!a)
        return false;
    *out = *a;
    return true;
}
} // namespace

bool fake_services::file_dialog(QWidget*, const file_dialog_args& a, std::string* path)
{
    file_requests.push_back(a);
    return answer(file_answers, path);
}

bool fake_services::choose_folder(QWidget*, const std::string& title, std::string* folder)
{
    folder_requests.push_back(title);
    // The starting folder is recorded before answer may overwrite *folder with the reply.
    folder_starts.push_back(folder ? *folder : std::string());
    return answer(folder_answers, folder);
}

int fake_services::popup_menu(QWidget*, menu_spec items, QPoint)
{
    popups_shown.push_back(menu_command_ids(items));
    if (popup_answers.empty())
        return 0;
    const int a = popup_answers.front();
    popup_answers.pop_front();
    return a;
}

int fake_services::run_modal(dialog& d)
{
    modal_runs.push_back(d.resource_id());
    d.show();
    // The dialog is shown before on_modal runs, and hidden afterwards whatever result it returns.
    const int r = on_modal ? on_modal(d) : id_cancel;
    d.hide();
    return r;
}

bool fake_services::open_folder(const std::string& folder)
{
    opened_folders.push_back(folder);
    return true;
}

} // namespace ui
