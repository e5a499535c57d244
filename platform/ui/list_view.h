// The report-style list view: rows of text cells under a clickable column
// header, with item data per row, multi-select, sorting by a comparison and
// cell geometry for in-place editors. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QTableWidget>

#include "platform/ui/window_ref.h"

namespace ui {

// Extended-style bits, by the values the dialogs pass. Sub-item images,
// hover ("track") selection and flat scroll bars are accepted and not drawn.
inline constexpr uint32_t lvx_grid_lines = 0x1;
inline constexpr uint32_t lvx_subitem_images = 0x2;
inline constexpr uint32_t lvx_track_select = 0x8;
inline constexpr uint32_t lvx_full_row_select = 0x20;
inline constexpr uint32_t lvx_flat_sb = 0x100;

class list_view : public QTableWidget {
    Q_OBJECT

public:
    explicit list_view(QWidget* parent = nullptr);
    ~list_view() override;

    // Columns (widths in pixels; in a language other than Chinese a column is
    // at least as wide as its translated title needs).
    int insert_column(int col, std::string_view title, int width);
    int column_count() const { return columnCount(); }
    int column_width(int col) const { return columnWidth(col); }
    void set_column_width(int col, int width) { setColumnWidth(col, width); }

    // Rows. insert_row puts `text` in column 0 and returns the new row's
    // index (a row past the end is appended; -1 without columns). Use these,
    // not QTableWidget's own, so a derived control sees every change.
    int insert_row(int row, std::string_view text);
    int append_row(std::string_view text) { return insert_row(row_count(), text); }
    bool delete_row(int row);
    void delete_all_rows();
    int row_count() const { return rowCount(); }

    // Cells; reading a cell outside the table gives "". Writing outside is ignored.
    void set_text(int row, int col, std::string_view text);
    std::string text(int row, int col) const;
    void set_item_data(int row, int64_t data);
    int64_t item_data(int row) const;

    // Selection (rows).
    std::vector<int> selected_rows() const;
    int first_selected() const; // -1 when none
    void select_row(int row, bool on = true);
    void set_single_select(bool single);
    void set_show_selection_always(bool on);

    void add_extended_style(uint32_t lvx);
    uint32_t extended_style() const { return lvx_; }
    void show_scroll_bars(bool horizontal, bool vertical);

    // Reorders the rows by `cmp` (negative: a first), stable. The rows stay
    // where they are until the order is known, so the comparison may read
    // cells by row numbers kept in the item data. Selection moves with rows.
    using compare_fn = std::function<int(int64_t data_a, int64_t data_b)>;
    void sort_items(const compare_fn& cmp);

    // Geometry in viewport coordinates (where editors are placed).
    QRect cell_rect(int row, int col) const;
    int row_height() const;
    void redraw_row(int row);

    window_ref ref() const { return anchor_.ref(); }

signals:
    void cell_clicked(int row, int col);        // -1 outside the rows
    void cell_double_clicked(int row, int col); // -1 outside the rows
    void column_clicked(int col);
    void selection_changed();
    void h_scrolled();
    void v_scrolled();

protected:
    // Called before rows are inserted, deleted, sorted or cleared.
    virtual void rows_about_to_change() {}

    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QTableWidgetItem* cell(int row, int col, bool create);
    uint32_t lvx_ = 0;
    ref_anchor anchor_;
};

} // namespace ui
