/*
 * Turns a QTableWidget into a report list with whole-row selection and no editing, taking and
 * giving UTF-8 text. Cell texts go through tr_text when written. When that changes the text, the
 * cell also stores the program text and the shown text in two extra roles, so text() can give back
 * the program text while the cell still shows that translation. Each row keeps one 64-bit value in
 * column 0, and sort_items uses it as the sort key. Inserting, deleting, clearing and sorting rows
 * all call rows_about_to_change first, and header clicks, scrolling, selection changes and left
 * clicks are re-emitted as the class's own signals.
 */
#include "platform/ui/list_view.h"

#include <algorithm>
#include <numeric>

#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include "platform/ui/translate.h"

namespace ui {

namespace {
// The roles sit above Qt::UserRole so they never clash with the display and edit roles Qt itself
// uses.
constexpr int item_data_role = Qt::UserRole + 1;
// A translated cell keeps the program text behind it and what it showed.
constexpr int row_source_role = Qt::UserRole + 2;
constexpr int shown_role = Qt::UserRole + 3;

// Both extra roles are set only when tr_text changed the text, and are cleared otherwise, so a
// cell rewritten with untranslated text keeps no stale program text for text() to return.
void show_in(QTableWidgetItem* it, const QString& source)
{
    const QString t = tr_text(source);
    it->setText(t);
    it->setData(row_source_role, t != source ? QVariant(source) : QVariant());
    it->setData(shown_role, t != source ? QVariant(t) : QVariant());
}
} // namespace

list_view::list_view(QWidget* parent) : QTableWidget(parent), anchor_(this)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 4 pixels (a 16-pixel font gives 20-pixel
    // rows), and row_height reports this default.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int col) { emit column_clicked(col); });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit h_scrolled(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit v_scrolled(); });
    connect(this, &QTableWidget::itemSelectionChanged, this, [this] { emit selection_changed(); });
}

list_view::~list_view() { anchor_.detach(); }

int list_view::insert_column(int col, std::string_view title, int width)
{
    // Out-of-range positions are clamped: -1 becomes 0, and anything past the end appends; the
    // caller gets back the index actually used.
    col = std::clamp(col, 0, columnCount());
    insertColumn(col);
    auto* h = new QTableWidgetItem(tr_text(title));
    h->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setHorizontalHeaderItem(col, h);
    // The widths are chosen for the programs' own Chinese titles; a longer
    // translation widens its column to fit (the Chinese columns keep theirs).
    if (language() != "zh")
        width = std::max(width, horizontalHeader()->sectionSizeHint(col));
    setColumnWidth(col, width);
    return col;
}

// Returns null outside the table; with create, it makes an empty item where QTableWidget has none,
// so set_text and set_item_data also work on cells that were never filled.
QTableWidgetItem* list_view::cell(int row, int col, bool create)
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return nullptr;
    QTableWidgetItem* it = item(row, col);
    if (!it && create) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
    }
    return it;
}

int list_view::insert_row(int row, std::string_view text)
{
    // Without columns there is no column 0 to take the text, so nothing is inserted and the hook
    // is not called.
    if (columnCount() == 0)
        return -1;
    rows_about_to_change();
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    // Every cell gets an item, so later reads and writes on the row find one.
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, new QTableWidgetItem);
    show_in(item(row, 0), from_utf8(text));
    return row;
}

bool list_view::delete_row(int row)
{
    if (row < 0 || row >= rowCount())
        return false;
    // The hook runs only for a row that exists; an out-of-range row returns false with no notice.
    rows_about_to_change();
    removeRow(row);
    return true;
}

void list_view::delete_all_rows()
{
    rows_about_to_change();
    // Removes the rows only; the columns, their headers and their widths stay.
    setRowCount(0);
}

void list_view::set_text(int row, int col, std::string_view text)
{
    if (QTableWidgetItem* it = cell(row, col, true))
        show_in(it, from_utf8(text));
}

std::string list_view::text(int row, int col) const
{
    const QTableWidgetItem* it = (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) ? nullptr : item(row, col);
    if (!it)
        return {};
    // The program text behind a translated cell, unless the cell was changed since.
    const QVariant src = it->data(row_source_role);
    // For example, a cell written as S and shown as T reads back as S; after
    // QTableWidget::setText(U) changes it, it reads back as U.
    if (src.isValid() && it->data(shown_role).toString() == it->text())
        return src.toString().toStdString();
    return it->text().toStdString();
}

void list_view::set_item_data(int row, int64_t value)
{
    // Item data lives on column 0 only, and the item is created if it is missing.
    if (QTableWidgetItem* it = cell(row, 0, true))
        it->setData(item_data_role, QVariant::fromValue<qint64>(value));
}

int64_t list_view::item_data(int row) const
{
    const QTableWidgetItem* it = (row < 0 || row >= rowCount() || columnCount() == 0) ? nullptr : item(row, 0);
    // Gives 0 for a missing row or item, and for a row whose data was never set.
    return it ? it->data(item_data_role).value<qint64>() : 0;
}

std::vector<int> list_view::selected_rows() const
{
    std::vector<int> rows;
    // With whole-row selection each selected row appears once; sorting gives callers ascending row
    // numbers whatever order the rows were selected in.
    for (const QModelIndex& i : selectionModel()->selectedRows())
        rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int list_view::first_selected() const
{
    const auto rows = selected_rows();
    return rows.empty() ? -1 : rows.front();
}

void list_view::select_row(int row, bool on)
{
    if (row < 0 || row >= rowCount() || columnCount() == 0)
        return;
    const QModelIndex i = model()->index(row, 0);
    // The Rows flag extends the change to the whole row, and other selected rows stay selected
    // because the selection is not cleared first.
    selectionModel()->select(i, (on ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                    QItemSelectionModel::Rows);
}

void list_view::set_single_select(bool single)
{
    setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
}

void list_view::set_show_selection_always(bool on)
{
    // With on, the inactive highlight colours are copied from the active ones, so the selection
    // looks the same without focus; with off, the inactive colours come back from a default
    // palette.
    QPalette p = palette();
    const QPalette app = QPalette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, on ? p.color(QPalette::Active, QPalette::Highlight)
                                                           : app.color(QPalette::Inactive, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               on ? p.color(QPalette::Active, QPalette::HighlightedText)
                  : app.color(QPalette::Inactive, QPalette::HighlightedText));
    setPalette(p);
}

void list_view::add_extended_style(uint32_t lvx)
{
    lvx_ |= lvx;
    // Bits only accumulate here; of all the bits, only the grid-lines bit changes what is drawn.
    setShowGrid((lvx_ & lvx_grid_lines) != 0);
}

void list_view::show_scroll_bars(bool horizontal, bool vertical)
{
    // Passing false means the bar appears only as needed, not that it is hidden.
    setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void list_view::sort_items(const compare_fn& cmp)
{
    const int n = rowCount(), cols = columnCount();
    if (n < 2 || !cmp)
        return;
    rows_about_to_change();
    // Keys are read before any item moves, so the comparison still sees every row where it was.
    std::vector<int64_t> keys(n);
    for (int r = 0; r < n; ++r)
        keys[r] = item_data(r);
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // order[r] is the old row that moves to row r. For example, keys {5,2,5} with an ascending
    // comparison give {1,0,2}, and the stable sort keeps the two 5s in their old order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(keys[a], keys[b]) < 0; });

    // takeItem removes items without deleting them, and the selection of each row is recorded
    // before any item is taken.
    std::vector<std::vector<QTableWidgetItem*>> taken(n, std::vector<QTableWidgetItem*>(cols));
    std::vector<bool> sel(n);
    for (int r = 0; r < n; ++r) {
        sel[r] = selectionModel()->isRowSelected(r, QModelIndex());
        for (int c = 0; c < cols; ++c)
            taken[r][c] = takeItem(r, c);
    }
    clearSelection();
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < cols; ++c)
            setItem(r, c, taken[order[r]][c]);
    // Each previously selected row is selected again at its new position; in the example above, a
    // selected old row 0 becomes row 1.
    for (int r = 0; r < n; ++r)
        if (sel[order[r]])
            select_row(r);
}

QRect list_view::cell_rect(int row, int col) const
{
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount())
        return {};
    // The rectangle is in viewport coordinates and so moves with scrolling; outside the table it
    // is empty.
    return QRect(columnViewportPosition(col), rowViewportPosition(row), columnWidth(col), rowHeight(row));
}

int list_view::row_height() const { return verticalHeader()->defaultSectionSize(); }

void list_view::redraw_row(int row)
{
    if (row >= 0 && row < rowCount())
        viewport()->update(QRect(0, rowViewportPosition(row), viewport()->width(), rowHeight(row)));
}

void list_view::mousePressEvent(QMouseEvent* e)
{
    // The base handler runs first, so the selection is already updated when cell_clicked is
    // emitted. A click below the last row gives row -1 but still reports the column under the x
    // position (-1 past the last column).
    QTableWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton) {
        const QModelIndex i = indexAt(e->position().toPoint());
        emit cell_clicked(i.isValid() ? i.row() : -1, i.isValid() ? i.column() : columnAt(e->position().toPoint().x()));
    }
}

void list_view::mouseDoubleClickEvent(QMouseEvent* e)
{
    QTableWidget::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton) {
        const QModelIndex i = indexAt(e->position().toPoint());
        emit cell_double_clicked(i.isValid() ? i.row() : -1,
                                 i.isValid() ? i.column() : columnAt(e->position().toPoint().x()));
    }
}

} // namespace ui
