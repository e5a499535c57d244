#include "platform/ui/text_fit.h"

#include <algorithm>
#include <set>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace ui {

namespace {

// The text as drawn: a single '&' marks the mnemonic and takes no room.
QString without_mnemonic(const QString& t)
{
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i] == '&' && i + 1 < t.size()) {
            ++i;
            if (t[i] != '&') {
                out += t[i];
                continue;
            }
        }
        out += t[i];
    }
    return out;
}

// The width of the widest line.
int text_width(const QFontMetrics& fm, const QString& t)
{
    int w = 0;
    for (const QString& line : t.split('\n'))
        w = std::max(w, fm.horizontalAdvance(line));
    return w;
}

// The room a button's style leaves its text.
int button_room(const QAbstractButton* b)
{
    QStyleOptionButton o;
    o.initFrom(b);
    o.text = b->text();
    QStyle::SubElement part = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(b))
        part = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(b))
        part = QStyle::SE_RadioButtonContents;
    else if (auto* p = qobject_cast<const QPushButton*>(b); p && (p->isDefault() || p->autoDefault()))
        o.features |= QStyleOptionButton::AutoDefaultButton;
    const int room = b->style()->subElementRect(part, &o, b).width();
    // A push button's text keeps half a character clear of its frame on
    // each side: text that reaches the frame reads as cut.
    if (qobject_cast<const QPushButton*>(b))
        return room - 2 * std::max(3, b->fontMetrics().averageCharWidth() / 2);
    return room;
}

// The field a drop-down list shows its current item in.
int combo_room(const QComboBox* c)
{
    QStyleOptionComboBox o;
    o.initFrom(c);
    o.editable = c->isEditable();
    o.frame = c->hasFrame();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width();
}

// A control the program hid (one never shown yet counts as shown).
bool hidden_on_purpose(const QWidget* w) { return w->isHidden() && w->testAttribute(Qt::WA_WState_ExplicitShowHide); }

bool rows_overlap(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && a.bottom() >= b.top(); }

// Widens w by `extra`; moves what stands right of it in its rows and widens
// what encloses it (which in turn moves what stands right of that).
void widen(QWidget* client, QWidget* w, int extra, std::set<QWidget*>& done)
{
    if (done.count(w))
        return;
    const QRect old = w->geometry();
    w->resize(old.width() + extra, old.height());
    done.insert(w);
    for (QObject* o : client->children()) {
        auto* s = qobject_cast<QWidget*>(o);
        if (!s || s->isWindow() || done.count(s))
            continue;
        const QRect g = s->geometry();
        if (!rows_overlap(g, old))
            continue;
        if (g.contains(old)) {
            widen(client, s, extra, done); // a frame or group box around it
        } else if (g.left() >= old.right() - 1) {
            s->move(g.x() + extra, g.y());
            done.insert(s);
        }
    }
}

int right_edge(const QWidget* client)
{
    int r = 0;
    for (const QObject* o : client->children())
        if (auto* s = qobject_cast<const QWidget*>(o); s && !s->isWindow() && !hidden_on_purpose(s))
            r = std::max(r, s->geometry().right());
    return r;
}

void grow_to(QWidget* client, int before, int after)
{
    if (after <= before)
        return;
    const int w = client->width() + (after - before);
    if (client->minimumWidth() == client->maximumWidth())
        client->setFixedWidth(w);
    else
        client->resize(w, client->height());
}

} // namespace

int text_overflow(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        if (l->text().isEmpty() || l->wordWrap())
            return 0;
        const int room = l->contentsRect().width() - 2 * l->margin();
        return std::max(0, text_width(l->fontMetrics(), l->text()) - room);
    }
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return 0;
        return std::max(0, text_width(b->fontMetrics(), without_mnemonic(b->text())) - button_room(b));
    }
    if (auto* c = qobject_cast<const QComboBox*>(w)) {
        // Every item fits the closed box, whichever is chosen.
        int need = 0;
        for (int i = 0; i < c->count(); ++i)
            need = std::max(need, c->fontMetrics().horizontalAdvance(c->itemText(i)));
        return need > 0 ? std::max(0, need - combo_room(c)) : 0;
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w)) {
        if (g->title().isEmpty())
            return 0;
        const QFontMetrics fm(g->font());
        // The title stands inside the frame, a character's width in from each side.
        const int room = g->width() - 2 * fm.averageCharWidth() - 2;
        return std::max(0, text_width(fm, without_mnemonic(g->title())) - room);
    }
    return 0;
}

void widen_control(QWidget* client, QWidget* w, int extra)
{
    const int before = right_edge(client);
    std::set<QWidget*> done;
    widen(client, w, extra, done);
    grow_to(client, before, right_edge(client));
}

namespace {

// The controls standing in one column with `w`: the shown controls of its
// client of the same class with the same left edge and width (the title
// column of a form, a column of fields, a stack of buttons).
std::vector<QWidget*> column_of(QWidget* client, QWidget* w)
{
    std::vector<QWidget*> col{w};
    for (QObject* o : client->children()) {
        auto* s = qobject_cast<QWidget*>(o);
        if (s && s != w && !s->isWindow() && !hidden_on_purpose(s) && s->metaObject() == w->metaObject() &&
            s->geometry().left() == w->geometry().left() && s->width() == w->width())
            col.push_back(s);
    }
    return col;
}

} // namespace

bool fit_text(QWidget* client, QWidget* w)
{
    // A control widens with its whole column, so the controls beside the
    // column stay in their own columns.
    const std::vector<QWidget*> col = column_of(client, w);
    int extra = 0;
    for (QWidget* s : col)
        extra = std::max(extra, text_overflow(s));
    if (extra <= 0)
        return false;
    const int before = right_edge(client);
    std::set<QWidget*> done;
    for (QWidget* s : col)
        if (!done.count(s))
            widen(client, s, extra + 1, done);
    grow_to(client, before, right_edge(client));
    return true;
}

bool fit_texts(QWidget* client)
{
    std::vector<QWidget*> shown;
    for (QObject* o : client->children())
        if (auto* s = qobject_cast<QWidget*>(o); s && !s->isWindow() && !hidden_on_purpose(s))
            shown.push_back(s);
    // Left to right, so a control moved by one on its left is measured where it ends up.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QWidget* a, const QWidget* b) { return a->geometry().left() < b->geometry().left(); });
    bool any = false;
    for (QWidget* s : shown)
        any = fit_text(client, s) || any;
    return any;
}

} // namespace ui
