#include "frontend/controls/edit_list_ctrl.h"

#include <algorithm>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStyledItemDelegate>

#include "platform/ui/translate.h"

namespace {

constexpr int coloured_rows = 64;  // rows with a coloured-column list of their own
constexpr int coloured_max = 64;   // columns per list
constexpr int edit_max_chars = 255;
constexpr uint32_t white = 0xFFFFFF;
// A drop-down editor shows its options in the display language and hands
// the program text to the cell.
constexpr int option_source_role = Qt::UserRole + 7;

QColor from_colorref(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Paints each cell's background in the control's colour before the text.
class colour_delegate : public QStyledItemDelegate {
public:
    explicit colour_delegate(CEditListCtrl* list) : QStyledItemDelegate(list), list_(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->fillRect(option.rect, from_colorref(list_->cell_colour(index.row(), index.column())));
        QStyledItemDelegate::paint(p, option, index);
    }

private:
    CEditListCtrl* list_;
};

bool is_enter(const QEvent* e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent*>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

} // namespace

CEditListCtrl::CEditListCtrl(QWidget* parent) : ui::list_view(parent), coloured_(coloured_rows)
{
    setItemDelegate(new colour_delegate(this));
    connect(this, &ui::list_view::cell_double_clicked, this, [this](int row, int col) { open_editor(row, col); });
    connect(this, &ui::list_view::cell_clicked, this, [this] { commit(); });
    connect(this, &ui::list_view::h_scrolled, this, [this] { commit(); });
    connect(this, &ui::list_view::v_scrolled, this, [this] { place_editors(); });
}

CEditListCtrl::~CEditListCtrl()
{
    // Editors go with the control; their texts are not written back.
    for (auto& [i, s] : slots_)
        delete s.editor.data();
}

void CEditListCtrl::set_table_type(int type, const edit_list_tables& t)
{
    static const char* const disable_enable[] = {"Disable", "Enable", ""};
    table_type_ = type;
    switch (type) {
    case 1:
        set_option_list(1, std::vector<std::string>{"X1P1/X1P2/X1P3"});
        set_option_list(2, std::vector<std::string>{"X1P3", "LAN1"});
        break;
    case 2:
        set_option_list(0, std::vector<std::string>{"DHCP", "StaticIP"});
        set_option_list(4, std::vector<std::string>{"Auto", "Static"});
        set_option_list(7, disable_enable);
        break;
    case 12:
        for (int r : {0, 3, 20, 21})
            set_option_list(r, disable_enable);
        if (t.device_type_table)
            set_option_list(1, t.device_type_table);
        set_option_list(2, std::vector<std::string>{"Profinet模式", "网口扩展模式"});
        set_option_list(11, std::vector<std::string>{"0~10V", "0~5V", "0~20mA", "4~20mA"});
        set_option_list(15, std::vector<std::string>{" K", " J", " T", " S", " N", " E", " B", " R", " C"});
        set_option_list(17, std::vector<std::string>{"Weigh Value", "Sample Value"});
        for (int r = 24; r <= 29 && t.mext_type_table; ++r)
            set_option_list(r, t.mext_type_table);
        for (int r = 42; r <= 77 && t.netx_type_table; r += 5)
            set_option_list(r, t.netx_type_table);
        break;
    case 13:
        for (int c : {1, 8, 9})
            set_option_list(c, disable_enable);
        set_option_list(2, std::vector<std::string>{"COM1", "COM2", "COM3"});
        if (t.rtu_function_texts)
            set_option_list(4, t.rtu_function_texts);
        break;
    default: break;
    }
}

void CEditListCtrl::set_option_list(int slot, const char* const* texts)
{
    set_option_list(slot, edit_list_options(texts));
}

void CEditListCtrl::set_option_list(int slot, std::vector<std::string> texts)
{
    if (slot < 0)
        return;
    slot_at(slot).options = std::move(texts);
    slot_at(slot).has_options = true;
}

const std::vector<std::string>* CEditListCtrl::option_list(int slot) const
{
    auto it = slots_.find(slot);
    return it != slots_.end() && it->second.has_options ? &it->second.options : nullptr;
}

void CEditListCtrl::set_editor_kind(int slot, int kind)
{
    if (slot >= 0)
        slot_at(slot).kind = kind;
}

int CEditListCtrl::editor_kind(int slot) const
{
    auto it = slots_.find(slot);
    return it == slots_.end() ? EDITOR_NONE : it->second.kind;
}

void CEditListCtrl::set_row_editable(int row, bool editable)
{
    if (row >= 0)
        row_editable_[row] = editable;
}

bool CEditListCtrl::row_editable(int row) const
{
    auto it = row_editable_.find(row);
    return it == row_editable_.end() || it->second;
}

void CEditListCtrl::set_coloured_columns(int row, const std::vector<int>& columns)
{
    if (row < 0 || row >= coloured_rows)
        return;
    std::vector<int>& list = coloured_[row];
    list.clear();
    for (int c : columns) {
        if (c < 0 || static_cast<int>(list.size()) == coloured_max)
            break;
        list.push_back(c);
    }
    viewport()->update();
}

void CEditListCtrl::set_row_colour(int row, uint32_t colorref)
{
    row_colours_[row] = colorref;
    redraw_row(row);
    setFocus();
    viewport()->update();
}

uint32_t CEditListCtrl::cell_colour(int row, int column) const
{
    if (row < 0)
        return white;
    const std::vector<int>& list = coloured_[row >= coloured_rows ? 0 : row];
    if (std::find(list.begin(), list.end(), column) == list.end())
        return white;
    auto it = row_colours_.find(row);
    return it == row_colours_.end() ? white : it->second;
}

QRect CEditListCtrl::editor_rect() const
{
    // Over the cell, one pixel short of the grid on the right and bottom.
    QRect r = cell_rect(cur_row_, cur_col_);
    if (r.isNull())
        return r;
    r.setWidth(columnWidth(cur_col_) - 1);
    r.setHeight(rowHeight(cur_row_) - 1);
    return r;
}

void CEditListCtrl::open_editor(int row, int column)
{
    if (row < 0 || row >= row_count()) {
        commit();
        return;
    }
    commit();
    cur_row_ = row;
    cur_col_ = column;
    const edit_list_choice choice = edit_list_editor_for(table_type_, row, column, row_editable(row));
    if (choice.kind == EDITOR_NONE)
        return;
    editor_slot& s = slot_at(choice.slot);
    const std::string cell_text = text(row, column);
    if (choice.kind == EDITOR_DROP) {
        // A slot the owner gave no list opens nothing (there is nothing to pick).
        if (!s.has_options || s.options.empty())
            return;
        auto* box = new QComboBox(viewport());
        box->setAccessibleDescription(QString::number(EDIT_LIST_DROP_ID));
        for (size_t i = 0; i < s.options.size(); ++i) {
            box->addItem(ui::tr_text(s.options[i]), static_cast<int>(i));
            box->setItemData(static_cast<int>(i), qs(s.options[i]), option_source_role);
        }
        box->setCurrentIndex(edit_list_pick_entry(s.options, cell_text));
        box->installEventFilter(this);
        connect(box, &QComboBox::activated, this, [this] { commit(); });
        s.editor = box;
    } else {
        auto* edit = new QLineEdit(viewport());
        edit->setAccessibleDescription(QString::number(EDIT_LIST_EDIT_ID));
        edit->setMaxLength(edit_max_chars);
        edit->setText(qs(cell_text));
        edit->selectAll();
        edit->installEventFilter(this);
        s.editor = edit;
    }
    s.kind = choice.kind;
    s.before = cell_text;
    s.editor->setGeometry(editor_rect());
    s.editor->show();
    s.editor->setFocus();
}

namespace {
std::string editor_text(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w))
        return e->text().left(edit_max_chars).toStdString();
    if (auto* c = qobject_cast<QComboBox*>(w))
        return c->currentIndex() >= 0 ? c->currentData(option_source_role).toString().toStdString() : std::string();
    return {};
}
} // namespace

void CEditListCtrl::commit_edits()
{
    bool any = false;
    for (auto& [i, s] : slots_) {
        if (!s.editor || (s.kind != EDITOR_EDIT && s.kind != EDITOR_DROP))
            continue;
        if (s.kind == EDITOR_EDIT || qobject_cast<QComboBox*>(s.editor.data())->currentIndex() >= 0)
            set_text(cur_row_, cur_col_, editor_text(s.editor));
        any = true;
    }
    if (any)
        ui::post(ref(), [this] { commit(); }); // WM_LIST_COMMIT_EDIT
}

void CEditListCtrl::commit()
{
    if (committing_)
        return; // closing an editor can move the focus and scroll: no second pass
    committing_ = true;
    // The list takes the focus back before the editors go: a focused editor
    // that is hidden passes the focus on as Tab would, and the list's Tab
    // moves the current cell a column right and scrolls the list to it.
    bool had_focus = false;
    for (auto& [i, s] : slots_)
        had_focus = had_focus || (s.editor && s.editor->hasFocus());
    if (had_focus)
        setFocus();
    for (auto& [i, s] : slots_) {
        if (!s.editor)
            continue;
        QWidget* w = s.editor.data();
        if (s.kind == EDITOR_DROP) {
            auto* box = qobject_cast<QComboBox*>(w);
            if (box && box->currentIndex() >= 0) {
                const std::string t = editor_text(w);
                set_text(cur_row_, cur_col_, t);
                // Only a real change is news to the owner: reopening a
                // drop-down, or a store while one is open, changes nothing.
                if (t != s.before) {
                    ui::msg m{ui::event_kind::message, WM_LIST_CELL_CHANGED};
                    m.row = cur_row_;
                    m.column = cur_col_;
                    m.wparam = table_type_;
                    ui::post_msg(owner_, m);
                }
            }
        } else if (s.kind == EDITOR_EDIT) {
            set_text(cur_row_, cur_col_, editor_text(w));
        }
        // Every kind: the editor goes (a kind changed under an open editor
        // leaves the cell as it is).
        s.editor = nullptr;
        w->hide();
        w->removeEventFilter(this);
        w->deleteLater();
    }
    viewport()->update();
    committing_ = false;
}

QWidget* CEditListCtrl::open_editor_widget() const
{
    for (const auto& [i, s] : slots_)
        if (s.editor)
            return s.editor.data();
    return nullptr;
}

void CEditListCtrl::place_editors()
{
    // A row scrolled up under the header hides its editor (zero height);
    // otherwise the editor moves with its cell.
    for (auto& [i, s] : slots_) {
        if (!s.editor)
            continue;
        QRect r = editor_rect();
        if (r.isNull() || r.top() < 0)
            r.setHeight(0);
        s.editor->setGeometry(r);
    }
}

void CEditListCtrl::keyPressEvent(QKeyEvent* e)
{
    if (is_enter(e)) {
        commit(); // Enter is the list's: the dialog's default button stays unpressed
        e->accept();
        return;
    }
    ui::list_view::keyPressEvent(e);
}

bool CEditListCtrl::eventFilter(QObject* watched, QEvent* e)
{
    if (is_enter(e) && watched != this) {
        commit();
        e->accept();
        return true;
    }
    return ui::list_view::eventFilter(watched, e);
}
