/*
 * Collects three views of a window so one window can be compared across languages. shown_texts
 * walks the root and then every descendant widget, recording each text that a recognised widget
 * kind displays, and labels it by class name, accessible description and position. program_texts
 * ignores the widgets and reads back through the ui::dialog interface by resource id and control
 * id. clipped_texts measures the dialogs' own controls against the room their style gives them and
 * reports each text that does not fit. use_language switches the catalogue and is the precondition
 * for the other three, since what is shown depends on it.
 */
#include "tests/i18n/window_texts.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTabBar>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "platform/ui/dialog.h"
#include "platform/ui/list_view.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/translate.h"

namespace i18ntest {

namespace {

// A control's accessible description carries its id, so a control gives "QLabel#" followed by that
// description, and a widget without one gives its bare class name.
std::string name_of(const QWidget* w)
{
    std::string n = w->metaObject()->className();
    if (!w->accessibleDescription().isEmpty()) {
        n += '#';
        n.append(w->accessibleDescription().toStdString());
    }
    return n;
}

// The index i counts only non-separator actions, so a menu item keeps the same position in both
// languages. A submenu is walked recursively under the parent's path with " >" appended.
void add_menu(std::vector<shown_text>& out, const std::string& where, const QList<QAction*>& actions)
{
    int i = 0;
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        // The path is built from position and object name, never from the text, so that entries
        // from the Chinese and English windows line up one to one.
        const std::string at = where + " menu " + std::to_string(i++) + " " + a->objectName().toStdString();
        out.push_back({at, a->text()});
        if (a->menu())
            add_menu(out, at + " >", a->menu()->actions());
    }
}

// A widget gives at most one kind of text besides its caption, because the casts form one else-if
// chain. The caption is taken from real windows and also from ui::dialog pages embedded inside a
// window.
void add_widget(std::vector<shown_text>& out, QWidget* w)
{
    const std::string n = name_of(w);
    // Each ui::dialog records its caption here even when it is a child page and not a top-level
    // window.
    if (w->isWindow() || qobject_cast<ui::dialog*>(w))
        out.push_back({n + " caption", w->windowTitle()});
    // Line edits and plain text edits that are not read-only are skipped, so text typed into an
    // editable field is never compared.
    if (auto* l = qobject_cast<QLabel*>(w))
        out.push_back({n, l->text()});
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        out.push_back({n, b->text()});
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        out.push_back({n, g->title()});
    else if (auto* e = qobject_cast<QLineEdit*>(w); e && e->isReadOnly())
        out.push_back({n, e->text()});
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w); m && m->isReadOnly())
        out.push_back({n, m->toPlainText()});
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Every item of the combo box is recorded, not only the current one.
        for (int i = 0; i < c->count(); ++i)
            out.push_back({n + " item " + std::to_string(i), c->itemText(i)});
    } else if (auto* t = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            out.push_back({n + " tab " + std::to_string(i), t->tabText(i)});
    } else if (auto* tw = qobject_cast<QTableWidget*>(w)) {
        // Headers and cells are recorded only where an item exists, so empty table slots add no
        // entry.
        for (int col = 0; col < tw->columnCount(); ++col)
            if (auto* h = tw->horizontalHeaderItem(col))
                out.push_back({n + " column " + std::to_string(col), h->text()});
        for (int r = 0; r < tw->rowCount(); ++r)
            for (int col = 0; col < tw->columnCount(); ++col)
                if (auto* it = tw->item(r, col))
                    out.push_back({n + " cell " + std::to_string(r) + "," + std::to_string(col), it->text()});
    } else if (auto* mb = qobject_cast<QMenuBar*>(w)) {
        add_menu(out, n, mb->actions());
    }
}

} // namespace

// The root comes first, then its descendants in the order findChildren returns them.
std::vector<shown_text> shown_texts(QWidget* root)
{
    std::vector<shown_text> out;
    add_widget(out, root);
    for (QWidget* w : root->findChildren<QWidget*>())
        add_widget(out, w);
    return out;
}

std::vector<std::string> program_texts(QWidget* root)
{
    // The root itself and every nested ui::dialog, such as pages, are read, each through its own
    // control ids.
    std::vector<ui::dialog*> dialogs;
    if (auto* d = qobject_cast<ui::dialog*>(root))
        dialogs.push_back(d);
    for (ui::dialog* d : root->findChildren<ui::dialog*>())
        dialogs.push_back(d);
    std::vector<std::string> out;
    for (ui::dialog* d : dialogs) {
        // The resource id prefix keeps equal control ids in different dialogs apart. An entry
        // looks like "<resource>/<control> <text>".
        const std::string at = std::to_string(d->resource_id()) + "/";
        out.push_back(at + "caption " + d->caption());
        for (int id : d->control_ids()) {
            const std::string c = at + std::to_string(id);
            out.push_back(c + " " + d->text(id));
            for (int i = 0; i < d->combo_count(id); ++i)
                out.push_back(c + " item " + d->combo_text(id, i));
            // list() and tab() give null for ids that are not such controls, so only real lists
            // and tabs add cells or tabs.
            if (ui::list_view* l = d->list(id))
                for (int r = 0; r < l->row_count(); ++r)
                    for (int k = 0; k < l->column_count(); ++k)
                        out.push_back(c + " cell " + l->text(r, k));
            if (ui::tab_control* t = d->tab(id))
                for (int i = 0; i < t->count(); ++i)
                    out.push_back(c + " tab " + t->tab_text(i));
        }
    }
    return out;
}

namespace {

// Pixels a push button's text keeps clear of each side of the room its
// style gives it, so it does not touch the frame.
constexpr int button_text_margin = 3;

// The widest line of a text as drawn (a single '&' marks a mnemonic).
int drawn_width(const QFontMetrics& fm, QString t, bool mnemonic)
{
    // The capture keeps the marked character, so "&Save" is measured as "Save" and "&&" as a
    // single "&".
    if (mnemonic)
        t.replace(QRegularExpression("&(.)"), "\\1");
    // Only the widest line counts: for "ab\ncdef" the width is that of "cdef".
    int w = 0;
    for (const QString& line : t.split('\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// A control of a ui::dialog: a widget of its client area.
bool is_control(const QWidget* w)
{
    // A widget counts as a control when its parent is a dialog that is its own client area, or
    // when its parent is the client area of the dialog above it. A widget without a parent is
    // never a control.
    QWidget* p = w->parentWidget();
    if (auto* d = qobject_cast<ui::dialog*>(p))
        return d->client() == p;
    auto* d = p ? qobject_cast<ui::dialog*>(p->parentWidget()) : nullptr;
    return d && d->client() == p;
}

// The column titles of a list view that do not fit their sections: the
// header draws a title a margin in from each side of its section and elides
// what does not fit between.
void add_clipped_headers(std::vector<std::string>& out, ui::list_view* l)
{
    const QHeaderView* h = l->horizontalHeader();
    // The header is skipped only when the program hid it explicitly, not when it is merely not yet
    // shown.
    if (h->isHidden() && h->testAttribute(Qt::WA_WState_ExplicitShowHide))
        return;
    const QFontMetrics fm(h->font());
    // One header margin is added for each side. With a margin of 4, a 60 px title needs 68 px, so
    // a 64 px section is reported.
    const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const QString text = l->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const int need = fm.horizontalAdvance(text) + margins, room = h->sectionSize(c);
        // An empty title is never reported, whatever the section's width.
        if (!text.isEmpty() && need > room)
            out.push_back(name_of(l) + " column " + std::to_string(c) + " \"" + text.toStdString() + "\": needs " +
                          std::to_string(need) + " px, has " + std::to_string(room));
    }
}

// The items of a drop-down list wider than the field the closed box shows
// its current item in.
void add_clipped_items(std::vector<std::string>& out, const QComboBox* c)
{
    QStyleOptionComboBox o;
    o.initFrom(c);
    o.editable = c->isEditable();
    o.frame = c->hasFrame();
    // Room is the width of the closed box's edit field. Every item is measured against it with no
    // margin added.
    const int room = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width();
    const QFontMetrics fm(c->font());
    for (int i = 0; i < c->count(); ++i) {
        const QString text = c->itemText(i);
        const int need = fm.horizontalAdvance(text);
        if (need > room)
            out.push_back(name_of(c) + " item \"" + text.toStdString() + "\": needs " + std::to_string(need) +
                          " px, has " + std::to_string(room));
    }
}

} // namespace

std::vector<std::string> clipped_texts(QWidget* root)
{
    std::vector<std::string> out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        // The dialogs' own controls (they carry their id), as long as the
        // program has not hidden them.
        if (w->accessibleDescription().isEmpty() || !is_control(w))
            continue;
        // Controls the program hid explicitly are skipped, the same test as for headers.
        if (w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        // A list view is judged by its column titles only, and nothing else of it is measured.
        if (auto* l = qobject_cast<ui::list_view*>(w)) {
            add_clipped_headers(out, l);
            continue;
        }
        QString text;
        int need = 0, room = 0;
        const QFontMetrics fm(w->font());
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
            need = drawn_width(fm, text, false);
            room = l->contentsRect().width();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            add_clipped_items(out, c);
            continue;
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            text = b->text();
            // A push button's text gets 2 × 3 = 6 px added, so an 80 px text needs 86 px.
            need = drawn_width(fm, text, true);
            // A push button's text keeps clear of its frame.
            if (qobject_cast<QPushButton*>(b))
                need += 2 * button_text_margin;
            QStyleOptionButton o;
            o.initFrom(b);
            o.text = text;
            // Check boxes and radio buttons use their own contents rectangle. Every other button
            // kind is measured with the push button's.
            const QStyle::SubElement part = qobject_cast<QCheckBox*>(b)      ? QStyle::SE_CheckBoxContents
                                            : qobject_cast<QRadioButton*>(b) ? QStyle::SE_RadioButtonContents
                                                                             : QStyle::SE_PushButtonContents;
            // Intersecting with contentsRect keeps a style rectangle larger than the widget from
            // counting as room.
            room = b->style()->subElementRect(part, &o, b).intersected(b->contentsRect()).width();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
            // A group box title also needs two average character widths beyond the text itself.
            need = drawn_width(fm, text, true) + 2 * fm.averageCharWidth();
            room = g->contentsRect().width();
        } else {
            continue;
        }
        // A control that reaches past the window or page it stands in is cut
        // off there, however wide its own box.
        const QRect inside = w->parentWidget()->rect();
        if (!text.isEmpty() && !inside.contains(w->geometry()))
            out.push_back(name_of(w) + " \"" + text.toStdString() + "\": reaches past its window (" +
                          std::to_string(w->geometry().right()) + " > " + std::to_string(inside.right()) + ")");
        if (!text.isEmpty() && need > room)
            out.push_back(name_of(w) + " \"" + text.toStdString() + "\": needs " + std::to_string(need) + " px, has " +
                          std::to_string(room));
    }
    return out;
}

void use_language(const char* lang, const char* program)
{
    // Loads the catalogue from the build's translations folder, then checks that language()
    // reports the requested language.
    ASSERT_TRUE(ui::set_language(lang, program, ROVD_TRANSLATIONS_DIR)) << lang << " " << program;
    ASSERT_EQ(ui::language(), lang);
}

} // namespace i18ntest
