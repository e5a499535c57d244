// CEditListCtrl: the report list whose cells the user edits in place. A
// double click opens an edit box or a drop-down list over the cell (which,
// by the table type, see edit_list_rules.h); the text goes back into the
// cell on Enter, a click on the list, a sideways scroll, a pick in the
// drop-down, commit_edits(), and before rows are inserted, deleted, sorted
// or cleared. Chosen cells of a row are painted with the row's colour.
//
// The owner (a page) sets the table type, option lists, coloured columns and
// itself as owner; a drop-down commit that changed the cell posts
//   ui::msg{message, WM_LIST_CELL_CHANGED, row, column, wparam = table type}
// to it. Use it in a layout table as
//   {1004, ui::kind::list_view, ..., ui::make<CEditListCtrl>}.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <QPointer>

#include "frontend/controls/edit_list_rules.h"
#include "platform/ui/list_view.h"

inline constexpr int WM_LIST_CELL_CHANGED = 0x47A; // to the owner: a drop-down cell changed
inline constexpr int WM_LIST_COMMIT_EDIT = 0x47C;  // to the control itself: close the editors
inline constexpr int EDIT_LIST_EDIT_ID = 0x10CB01; // the edit box's control id
inline constexpr int EDIT_LIST_DROP_ID = 0x10CB02; // the drop-down's control id

// Lists that set_table_type's presets name but that belong to the pages and
// the image (device, expansion and network module types, the Modbus
// function texts of an RTU channel), each ended by an empty text. A list
// left null leaves its slots without options.
struct edit_list_tables {
    const char* const* device_type_table = nullptr;
    const char* const* mext_type_table = nullptr;
    const char* const* netx_type_table = nullptr;
    const char* const* rtu_function_texts = nullptr;
};

class CEditListCtrl : public ui::list_view {
    Q_OBJECT

public:
    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    int table_type() const { return table_type_; }
    // Sets the type and presets its option lists (types 1, 2, 12, 13).
    void set_table_type(int type, const edit_list_tables& tables = {});

    void set_owner(const ui::window_ref& owner) { owner_ = owner; }

    // Slots are rows or columns by the table type; any index >= 0 works.
    void set_option_list(int slot, const char* const* texts);
    void set_option_list(int slot, std::vector<std::string> texts);
    const std::vector<std::string>* option_list(int slot) const; // null when none was set
    void set_editor_kind(int slot, int kind);
    int editor_kind(int slot) const;
    void set_row_editable(int row, bool editable);
    bool row_editable(int row) const;

    // Colours (COLORREF, 0x00BBGGRR). Rows 0..63 each name their coloured
    // columns (at most 64; a negative entry ends the list); rows from 64 on
    // use row 0's list. Other cells, and rows without a colour, are white.
    void set_coloured_columns(int row, const std::vector<int>& columns);
    void set_row_colour(int row, uint32_t colorref);
    uint32_t cell_colour(int row, int column) const;

    int current_row() const { return cur_row_; }
    int current_column() const { return cur_col_; }
    int sort_column() const { return sort_column_; }
    void set_sort_column(int c) { sort_column_ = c; }

    // What a double click on a cell does (row -1: only commit).
    void open_editor(int row, int column);
    // Writes every open editor's text into the current cell and posts
    // WM_LIST_COMMIT_EDIT to itself; the editors close when it is handled.
    // No change notification here: a store reads the new text at once.
    void commit_edits();
    // Closes every open editor after writing its text into the current cell.
    void commit();

    // The open editor (edit box or drop-down), null when none is open.
    QWidget* open_editor_widget() const;

protected:
    void rows_about_to_change() override { commit(); }
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct editor_slot {
        QPointer<QWidget> editor;
        int kind = EDITOR_NONE;
        bool has_options = false;
        std::vector<std::string> options;
        std::string before; // the cell's text when the editor opened
    };
    editor_slot& slot_at(int index) { return slots_[index]; }
    void place_editors();
    QRect editor_rect() const;

    std::map<int, uint32_t> row_colours_;
    std::vector<std::vector<int>> coloured_; // 64 rows
    std::map<int, editor_slot> slots_;
    std::map<int, bool> row_editable_;
    int cur_row_ = -1, cur_col_ = -1;
    int sort_column_ = 0;
    int table_type_ = 0;
    ui::window_ref owner_;
    bool committing_ = false;
};
