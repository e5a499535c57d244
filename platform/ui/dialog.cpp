/*
 * Builds a Qt dialog from a dialog_spec table and turns its controls' signals into msg events
 * looked up by (kind, id) in a handler map. The constructor makes each control on the client
 * widget and places it in dialog units derived from the dialog font. A window keeps its client in
 * a fixed-size layout that can also hold a menu bar, while a child page is its own client inside
 * the parent dialog's client. Shown texts are translated, and the program text is remembered so
 * reading back returns it. on_init runs once, on the first create or run_modal.
 */
#include "platform/ui/dialog.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/text/text.h"
#include "platform/ui/list_view.h"
#include "platform/ui/modal_services.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/text_fit.h"
#include "platform/ui/translate.h"

namespace ui {

namespace {

// A page its translated texts made wider: by how much; and on the control
// around a page area, by how much it has grown to hold its pages.
constexpr const char* fit_extra_property = "rovd_fit_extra_w";
// Set on the control around a page area: the widest extra width it has already grown by for its
// pages, so later pages do not grow it again.
constexpr const char* fit_parent_property = "rovd_fit_pages_grown_w";

// What a control shows for a program text; the control remembers the text
// so reading it back gives the program text in every language.
QString shown(QObject* w, const QString& source)
{
    // tr_text gives the displayed form, and remember_source ties it to the source so source_of can
    // map the displayed text back.
    const QString t = tr_text(source);
    remember_source(w, source, t);
    return t;
}

// Edits a user can type into hold values, shown as they are; read-only
// ones are status and information lines.
bool displays_program_text(const QWidget* w)
{
    // A null or unknown widget counts as showing program text, so set_text translates it.
    if (auto* e = qobject_cast<const QLineEdit*>(w))
        return e->isReadOnly();
    if (auto* m = qobject_cast<const QPlainTextEdit*>(w))
        return m->isReadOnly();
    return true;
}

// The program text of a combo box item (item data role of its own).
constexpr int combo_source_role = Qt::UserRole + 7;
// Items added other than through combo_add have no stored source, so their displayed text is used.
QString item_source(const QComboBox* c, int index)
{
    const QVariant v = c->itemData(index, combo_source_role);
    return v.isValid() ? v.toString() : c->itemText(index);
}

// A child page of a dialog is parented to that dialog's client widget, so it shares the
// coordinates of the other controls.
QWidget* host_of(QWidget* parent, dialog::window w)
{
    if (w == dialog::window::child)
        if (auto* d = dynamic_cast<dialog*>(parent))
            return d->client();
    return parent;
}

// Used for entries without a make function. Both drop kinds are combo boxes; configure decides
// which one is editable. A kind value outside the switch gets a plain QWidget.
QWidget* make_default(kind k, QWidget* parent)
{
    switch (k) {
    case kind::static_text: return new QLabel(parent);
    case kind::frame:
    case kind::etched_frame: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::Box);
        f->setFrameShadow(k == kind::frame ? QFrame::Plain : QFrame::Sunken);
        return f;
    }
    case kind::group_box: return new QGroupBox(parent);
    case kind::edit: return new QLineEdit(parent);
    case kind::multiline_edit: return new QPlainTextEdit(parent);
    case kind::button: return new QPushButton(parent);
    case kind::check_box: return new QCheckBox(parent);
    case kind::drop_list:
    case kind::drop_edit: return new QComboBox(parent);
    case kind::list_view: return new list_view(parent);
    case kind::tab: return new tab_control(parent);
    case kind::progress: return new QProgressBar(parent);
    }
    return new QWidget(parent);
}

// Center takes priority over right when both bits are set, and the text is always vertically
// centred; for example, align_center|align_right gives AlignHCenter|AlignVCenter.
Qt::Alignment alignment_of(uint32_t st)
{
    const Qt::Alignment h = (st & style::align_center) ? Qt::AlignHCenter
                            : (st & style::align_right) ? Qt::AlignRight
                                                        : Qt::AlignLeft;
    return h | Qt::AlignVCenter;
}

// Applies the entry's text and style to whatever class the widget is.
void configure(QWidget* w, const control_spec& c)
{
    // A null text is treated as empty.
    const QString text = from_utf8(c.text ? c.text : "");
    if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setTextFormat(Qt::PlainText);
        l->setText(shown(l, text));
        // A label with neither alignment bit is placed top-left rather than vertically centred.
        l->setAlignment((c.style & (style::align_center | style::align_right)) ? alignment_of(c.style)
                                                                               : Qt::AlignLeft | Qt::AlignTop);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(shown(g, text));
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        e->setReadOnly(c.style & style::read_only);
        // Only read-only edits are translated; an editable edit holds a value that is shown
        // exactly as given.
        e->setText(e->isReadOnly() ? shown(e, text) : text);
        e->setAlignment(alignment_of(c.style));
        if (c.style & style::password)
            e->setEchoMode(QLineEdit::Password);
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        m->setReadOnly(c.style & style::read_only);
        m->setPlainText(m->isReadOnly() ? shown(m, text) : text);
        if (c.style & style::hscroll)
            m->setLineWrapMode(QPlainTextEdit::NoWrap);
        if (c.style & style::vscroll)
            m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(shown(b, text));
        if (auto* p = qobject_cast<QPushButton*>(w); p && (c.style & style::default_button))
            p->setDefault(true);
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // NoInsert stops typed text from ever becoming a new item.
        cb->setEditable(c.k == kind::drop_edit);
        cb->setInsertPolicy(QComboBox::NoInsert);
    } else if (auto* lv = qobject_cast<list_view*>(w)) {
        lv->set_single_select(c.style & style::single_sel);
        if (c.style & style::show_sel_always)
            lv->set_show_selection_always(true);
        if (c.style & style::no_header)
            lv->horizontalHeader()->hide();
    } else if (auto* pb = qobject_cast<QProgressBar*>(w)) {
        // Progress bars start at 0 of 100 with no percentage text; progress_set_range can change
        // the range.
        pb->setTextVisible(false);
        pb->setRange(0, 100);
        pb->setValue(0);
    }
}

} // namespace

dialog::dialog(const dialog_spec& spec, QWidget* parent, window w)
    : QDialog(host_of(parent, w)), resource_id_(spec.resource_id), page_(w == window::child),
      anchor_(this, [this](const msg& e) { dispatch(e); })
{
    // A page is a plain child widget and not a separate window.
    if (page_)
        setWindowFlags(Qt::Widget);
    setAccessibleDescription(QString::number(resource_id_));
    setWindowTitle(shown(this, from_utf8(spec.caption ? spec.caption : "")));
    QFont f = spec.font_family ? QFont(QString::fromUtf8(spec.font_family)) : QApplication::font();
    if (spec.font_points > 0)
        f.setPointSize(spec.font_points);
    setFont(f);
    // base_ is taken from the final font, and every dialog-unit conversion below relies on it, so
    // the font must be set first.
    base_ = dlu_base_of(f);
    const QSize size(dlu_to_px_x(base_, spec.w), dlu_to_px_y(base_, spec.h));
    // A page is exactly the table size. A window puts a fixed-size client in a zero-margin layout,
    // so the window takes the client's size plus any menu bar that set_menu adds later.
    if (page_) {
        client_ = this;
        resize(size);
    } else {
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(0);
        layout_->setSizeConstraint(QLayout::SetFixedSize);
        client_ = new QWidget(this);
        client_->setFixedSize(size);
        layout_->addWidget(client_);
    }
    // Controls are parented to client_, so this runs only after client_ exists.
    build(spec);
    if (page_) {
        // The controls that span the page as its table lays it out.
        const int table_w = width();
        const int margin = dlu_to_px_x(base_, 8);
        // A control counts as spanning the page when it is wider than half the page and reaches
        // within 8 dlu of its right edge; for example, on a 400 px page with a 12 px margin, a 250
        // px control ending at 392 qualifies.
        for (QObject* o : children())
            if (auto* c = qobject_cast<QWidget*>(o);
                c && !c->isWindow() && 2 * c->width() > table_w && c->geometry().right() >= table_w - margin)
                stretch_.emplace_back(c, c->width());
        laid_w_ = table_w;
    }
    // Except for "zh", the texts are fitted, and the width this adds is stored for move_into.
    if (language() != "zh") {
        const int before = client_->width();
        fit_texts(client_);
        setProperty(fit_extra_property, std::max(0, client_->width() - before));
    }
}

dialog::~dialog() { anchor_.detach(); }

void dialog::build(const dialog_spec& spec)
{
    for (const control_spec& c : spec.controls)
        build_control(c);
}

// Every control is created and placed. Only the first control with a given id, and never id -1, is
// recorded in controls_ and connected; later duplicates stay unreachable through control(id).
QWidget* dialog::build_control(const control_spec& c)
{
    QWidget* w = c.make ? c.make(client_) : make_default(c.k, client_);
    configure(w, c);
    QRect r = dlu_to_px(base_, c.x, c.y, c.w, c.h);
    if (c.k == kind::drop_list || c.k == kind::drop_edit)
        r.setHeight(w->sizeHint().height()); // the table's height is the dropped list's
    w->setGeometry(r);
    w->setAccessibleDescription(QString::number(c.id));
    if (c.style & style::hidden)
        w->setVisible(false);
    if (c.style & style::disabled)
        w->setEnabled(false);
    if (c.id != -1 && !controls_.count(c.id)) {
        controls_[c.id] = w;
        connect_signals(c.id, w);
    }
    return w;
}

// Every signal becomes a msg carrying the control id. Each connection uses this as its context, so
// it is dropped together with the dialog.
void dialog::connect_signals(int id, QWidget* w)
{
    auto send = [this](msg e) { dispatch(e); };
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        connect(b, &QAbstractButton::clicked, this, [send, id] { send(msg{event_kind::command, id}); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
        // textChanged also fires on setText, so set_text on a line edit sends edit_change too.
        connect(e, &QLineEdit::textChanged, this, [send, id] { send(msg{event_kind::edit_change, id}); });
    } else if (auto* m = qobject_cast<QPlainTextEdit*>(w)) {
        connect(m, &QPlainTextEdit::textChanged, this, [send, id] { send(msg{event_kind::edit_change, id}); });
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
        // activated and textEdited fire only on user action, so programmatic selection or
        // setEditText sends no event.
        connect(cb, &QComboBox::activated, this, [send, id](int i) {
            msg ev{event_kind::sel_change, id};
            ev.row = i;
            send(ev);
        });
        if (QLineEdit* le = cb->lineEdit())
            connect(le, &QLineEdit::textEdited, this, [send, id] { send(msg{event_kind::edit_change, id}); });
    } else if (auto* lv = qobject_cast<list_view*>(w)) {
        auto cell = [send, id](event_kind k) {
            return [send, id, k](int row, int col) {
                msg ev{k, id};
                ev.row = row;
                ev.column = col;
                send(ev);
            };
        };
        connect(lv, &list_view::cell_clicked, this, cell(event_kind::click));
        connect(lv, &list_view::cell_double_clicked, this, cell(event_kind::dbl_click));
        connect(lv, &list_view::column_clicked, this, [send, id](int col) {
            msg ev{event_kind::column_click, id};
            ev.column = col;
            send(ev);
        });
        connect(lv, &list_view::selection_changed, this, [send, id] { send(msg{event_kind::sel_change, id}); });
    } else if (auto* t = qobject_cast<tab_control*>(w)) {
        connect(t, &tab_control::selection_changed, this, [send, id](int i) {
            msg ev{event_kind::sel_change, id};
            ev.row = i;
            send(ev);
        });
    }
}

// The flag makes on_init run once, whichever of create and run_modal comes first, or when both are
// called.
void dialog::run_init()
{
    if (initialised_)
        return;
    initialised_ = true;
    on_init();
}

void dialog::create(bool visible)
{
    run_init();
    setVisible(visible);
}

int dialog::run_modal()
{
    run_init();
    modal_running_ = true;
    const int r = services().run_modal(*this);
    modal_running_ = false;
    return r;
}

void dialog::end_dialog(int result) { done(result); }

// An entry for a key that already exists replaces the earlier handler.
void dialog::set_message_map(std::initializer_list<message_entry> entries)
{
    for (const auto& e : entries)
        map_[{e.kind, e.id}] = e.fn;
}

void dialog::on(event_kind k, int id, handler fn) { map_[{k, id}] = std::move(fn); }

// Wraps a handler that ignores the message into the general handler form.
void dialog::on(event_kind k, int id, std::function<void()> fn)
{
    map_[{k, id}] = [fn = std::move(fn)](const msg&) { fn(); };
}

// Returns true only when a handler ran. A context menu without its own handler falls back to the
// id 0 handler.
bool dialog::dispatch(const msg& e)
{
    auto it = map_.find({e.kind, e.id});
    if (it == map_.end() && e.kind == event_kind::context_menu)
        it = map_.find({e.kind, 0});
    if (it != map_.end()) {
        const handler fn = it->second; // the handler may change the map
        fn(e);
        return true;
    }
    // An unhandled OK or Cancel closes a window with that id as its result; a page stays open.
    if (e.kind == event_kind::command && (e.id == id_ok || e.id == id_cancel) && !page_)
        end_dialog(e.id);
    return false;
}

QWidget* dialog::control(int id) const
{
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second;
}

list_view* dialog::list(int id) const { return qobject_cast<list_view*>(control(id)); }
tab_control* dialog::tab(int id) const { return qobject_cast<tab_control*>(control(id)); }

std::vector<int> dialog::control_ids() const
{
    std::vector<int> ids;
    for (const auto& [id, w] : controls_)
        ids.push_back(id);
    return ids;
}

// Returns the program text of what is shown. For a combo box, the selected item's source is
// returned only while the current text still equals that item's text; otherwise the typed text is
// returned as is. An unknown id gives an empty string.
std::string dialog::text(int id) const
{
    QWidget* w = control(id);
    if (auto* l = qobject_cast<QLabel*>(w))
        return source_of(l, l->text()).toStdString();
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return source_of(e, e->text()).toStdString();
    if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        return source_of(m, m->toPlainText()).toStdString();
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        return source_of(b, b->text()).toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w))
        return source_of(g, g->title()).toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        const int i = c->currentIndex();
        if (i >= 0 && c->itemText(i) == c->currentText())
            return item_source(c, i).toStdString();
        return c->currentText().toStdString();
    }
    return {};
}

// When the shown text equals the given text (it is untranslated, or the control is an editable
// edit), the stored source is reset to that text, so an older translation cannot map back.
void dialog::set_text(int id, std::string_view utf8)
{
    QWidget* w = control(id);
    const QString t = from_utf8(utf8);
    const QString show = displays_program_text(w) ? shown(w, t) : t;
    if (show == t)
        remember_source(w, t, t); // forget an earlier program text
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(show);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(show);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setPlainText(show);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(show);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(show);
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // A list combo box selects the item whose source matches exactly; with no match, the index
        // is -1 and the selection is cleared.
        if (c->isEditable())
            c->setEditText(t);
        else
            c->setCurrentIndex(c->findData(t, combo_source_role, Qt::MatchExactly));
    }
    // Only controls lying directly on the client are refitted, under the same language rule as in
    // the constructor.
    if (w && w->parentWidget() == client_ && language() != "zh")
        fit_text(client_, w);
}

// c_format formats in the C locale.
void dialog::set_int(int id, long v) { set_text(id, c_format("%ld", v)); }

std::string dialog::caption() const { return source_of(this, windowTitle()).toStdString(); }
void dialog::set_caption(std::string_view utf8) { setWindowTitle(shown(this, from_utf8(utf8))); }

void dialog::enable(int id, bool on)
{
    if (QWidget* w = control(id))
        w->setEnabled(on);
}

bool dialog::is_enabled(int id) const
{
    QWidget* w = control(id);
    return w && w->isEnabled();
}

void dialog::show_control(int id, bool on)
{
    if (QWidget* w = control(id))
        w->setVisible(on);
}

bool dialog::is_shown(int id) const
{
    QWidget* w = control(id);
    // isHidden is false for a control that was never hidden, even while the dialog itself is not
    // shown.
    return w && !w->isHidden();
}

int dialog::check(int id) const
{
    auto* b = qobject_cast<QAbstractButton*>(control(id));
    return b && b->isChecked() ? 1 : 0;
}

void dialog::set_check(int id, int state)
{
    // Making the button checkable first lets a push button hold a state as well. Any non-zero
    // state means checked.
    if (auto* b = qobject_cast<QAbstractButton*>(control(id))) {
        b->setCheckable(true);
        b->setChecked(state != 0);
    }
}

void dialog::set_read_only(int id, bool on)
{
    QWidget* w = control(id);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setReadOnly(on);
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        m->setReadOnly(on);
}

// A null family, a height of 0 or less, or a weight outside 1..1000 leaves that part of the
// current font unchanged.
void dialog::set_font(int id, const char* family, int pixel_height, int weight)
{
    QWidget* w = control(id);
    if (!w)
        return;
    QFont f = w->font();
    if (family)
        f.setFamily(QString::fromUtf8(family));
    if (pixel_height > 0)
        f.setPixelSize(pixel_height);
    if (weight >= 1 && weight <= 1000)
        f.setWeight(static_cast<QFont::Weight>(weight));
    w->setFont(f);
}

namespace {
QComboBox* combo_of(const dialog* d, int id) { return qobject_cast<QComboBox*>(d->control(id)); }
} // namespace

void dialog::combo_clear(int id)
{
    if (auto* c = combo_of(this, id))
        c->clear();
}

// The item shows the translated text and stores the value in the default user role and the source
// in combo_source_role. Returns the new index, or -1 when id is not a combo box.
int dialog::combo_add(int id, std::string_view text, int64_t value)
{
    auto* c = combo_of(this, id);
    if (!c)
        return -1;
    const QString source = from_utf8(text);
    c->addItem(tr_text(source), QVariant::fromValue<qint64>(value));
    c->setItemData(c->count() - 1, source, combo_source_role);
    // QComboBox selects the first item added; a list is put back to having no selection.
    if (!c->isEditable() && c->count() == 1)
        c->setCurrentIndex(-1); // a list starts with nothing selected
    return c->count() - 1;
}

int dialog::combo_count(int id) const
{
    auto* c = combo_of(this, id);
    return c ? c->count() : 0;
}

std::string dialog::combo_text(int id, int index) const
{
    auto* c = combo_of(this, id);
    return c && index >= 0 && index < c->count() ? item_source(c, index).toStdString() : std::string();
}

int64_t dialog::combo_data(int id, int index) const
{
    auto* c = combo_of(this, id);
    // Returns 0 for an unknown id or an index out of range.
    return c && index >= 0 && index < c->count() ? c->itemData(index).value<qint64>() : 0;
}

int dialog::combo_sel(int id) const
{
    auto* c = combo_of(this, id);
    return c ? c->currentIndex() : -1;
}

void dialog::combo_set_sel(int id, int index)
{
    // An index out of range clears the selection rather than being clamped.
    if (auto* c = combo_of(this, id))
        c->setCurrentIndex(index >= 0 && index < c->count() ? index : -1);
}

int dialog::combo_find_exact(int id, std::string_view text) const
{
    auto* c = combo_of(this, id);
    // Matches the program text, so the result does not depend on the language.
    return c ? c->findData(from_utf8(text), combo_source_role, Qt::MatchExactly) : -1;
}

void dialog::combo_set_dropped_width(int id, int pixels)
{
    if (auto* c = combo_of(this, id))
        c->view()->setMinimumWidth(pixels);
}

void dialog::progress_set_range(int id, int lo, int hi)
{
    if (auto* p = qobject_cast<QProgressBar*>(control(id)))
        p->setRange(lo, hi);
}

void dialog::progress_set_pos(int id, int pos)
{
    // Values outside the current range are clamped to its nearest end.
    if (auto* p = qobject_cast<QProgressBar*>(control(id)))
        p->setValue(std::clamp(pos, p->minimum(), p->maximum()));
}

int dialog::progress_pos(int id) const
{
    auto* p = qobject_cast<QProgressBar*>(control(id));
    return p ? p->value() : 0;
}

QRect dialog::control_rect(int id) const
{
    QWidget* w = control(id);
    return w ? w->geometry() : QRect();
}

// Maps the control's top-left corner to screen coordinates and keeps its size.
QRect dialog::screen_rect(int id) const
{
    QWidget* w = control(id);
    return w ? QRect(w->mapToGlobal(QPoint(0, 0)), w->size()) : QRect();
}

void dialog::move_control(int id, const QRect& client_px)
{
    if (QWidget* w = control(id))
        w->setGeometry(client_px);
}

void dialog::move_into(const QRect& parent_client_px)
{
    // A page its translated texts made wider takes that much more room. The
    // pages of one tab control share its area: the control and the window
    // grow by the widest page's extra (not by the sum of them all), and
    // every page takes the whole area.
    const int extra = property(fit_extra_property).toInt();
    // The box is a sibling that is not this page, not a window and not another dialog, and that
    // contains the target area; a candidate lying inside the one found so far replaces it.
    QWidget* host = parentWidget();
    QWidget* box = nullptr; // the control around the page area
    if (host)
        for (QObject* o : host->children())
            if (auto* s = qobject_cast<QWidget*>(o); s && s != this && !s->isWindow() && !qobject_cast<dialog*>(s) &&
                                                       s->geometry().contains(parent_client_px) &&
                                                       (!box || box->geometry().contains(s->geometry())))
                box = s;
    const int grown = box ? box->property(fit_parent_property).toInt() : 0;
    // For example, if page A has extra 30 and the box has grown 0, the box, window and pages are
    // widened by 30 and grown becomes 30; a later page B with extra 20 is then given the rect plus
    // 30 without any further widening.
    setGeometry(parent_client_px.adjusted(0, 0, grown, 0));
    if (extra > grown && host) {
        // Widens the box, the window and the pages already in the box.
        widen_control(host, this, extra - grown);
        if (box)
            box->setProperty(fit_parent_property, extra);
    }
    // The final width is the rect plus the larger of extra and grown, whatever widening did to
    // this page.
    setGeometry(parent_client_px.adjusted(0, 0, std::max(extra, grown), 0));
}

// Only pages fill stretch_ and laid_w_. Each spanning control grows by the amount the page has
// grown beyond its laid-out width and never shrinks; for example, laid 400, now 430: a 250 px
// control becomes 280.
void dialog::resizeEvent(QResizeEvent* e)
{
    QDialog::resizeEvent(e);
    const int more = std::max(0, width() - laid_w_);
    if (laid_w_ > 0)
        for (const auto& [c, w] : stretch_)
            c->resize(std::max(c->width(), w + more), c->height());
}

// One QTimer per id, created on first use and owned by the dialog. It repeats every ms until
// kill_timer is called; calling again restarts it, and a negative ms is treated as 0.
void dialog::set_timer(int id, int ms)
{
    QTimer*& t = timers_[id];
    if (!t) {
        t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this, id] { dispatch(msg{event_kind::timer, id}); });
    }
    t->start(std::max(ms, 0));
}

// The timer is stopped but kept, so set_timer can reuse it.
void dialog::kill_timer(int id)
{
    auto it = timers_.find(id);
    if (it != timers_.end())
        it->second->stop();
}

bool dialog::timer_running(int id) const
{
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

void dialog::set_menu(menu_spec m)
{
    // Only windows have layout_. Any earlier menu bar is removed first, and picked items go
    // through send_command.
    if (!layout_)
        return; // pages carry no menu bar
    remove_menu();
    menu_bar_ = build_menu_bar(m, this, [this](int id) { send_command(id); });
    layout_->setMenuBar(menu_bar_);
}

void dialog::remove_menu()
{
    if (!menu_bar_)
        return;
    // The bar is taken out of the layout before it is deleted.
    layout_->setMenuBar(nullptr);
    delete menu_bar_;
    menu_bar_ = nullptr;
}

int dialog::track_popup(menu_spec m, QPoint screen_pos)
{
    const int id = services().popup_menu(this, first_popup(m), screen_pos);
    // Only a positive id is sent as a command; the id is returned either way.
    if (id > 0)
        send_command(id);
    return id;
}

void dialog::closeEvent(QCloseEvent* e)
{
    e->ignore(); // the handler, or end_dialog, decides
    // When no close handler exists, closing acts as Cancel.
    if (!dispatch(msg{event_kind::close, 0}))
        send_command(id_cancel);
}

void dialog::keyPressEvent(QKeyEvent* e)
{
    if (page_ && e->key() == Qt::Key_Escape) {
        // Ignoring the key leaves it to the parent.
        e->ignore(); // a page never closes itself
        return;
    }
    QDialog::keyPressEvent(e);
}

void dialog::contextMenuEvent(QContextMenuEvent* e)
{
    // The control under the point, found by walking up from the child there.
    int id = 0;
    // Walks up from the deepest child under the point until it reaches a recorded control. The
    // result is 0 when no control is found, which dispatch sends to the id 0 handler.
    for (QWidget* w = childAt(e->pos()); w && w != this && !id; w = w->parentWidget())
        for (const auto& [cid, cw] : controls_)
            if (cw == w)
                id = cid;
    msg m{event_kind::context_menu, id};
    m.x = e->globalPos().x();
    m.y = e->globalPos().y();
    // An unhandled event is ignored, so Qt passes it on to the parent widget.
    if (dispatch(m))
        e->accept();
    else
        e->ignore();
}

// QDialog calls reject on Escape. A window turns it into Cancel, which the handlers or dispatch
// then decide; a page does nothing.
void dialog::reject()
{
    if (!page_)
        send_command(id_cancel);
}

} // namespace ui
