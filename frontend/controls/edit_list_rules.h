// The rules of the editable list that need no window: which editor a cell
// opens for each table type, and which drop-down entry a cell text selects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Editor kinds of a slot.
inline constexpr int EDITOR_NONE = -1;
inline constexpr int EDITOR_EDIT = 0; // in-place edit box
inline constexpr int EDITOR_DROP = 1; // drop-down list of fixed texts

struct edit_list_choice {
    int kind = EDITOR_NONE;
    int slot = -1; // the row for row-wise tables, the column for column-wise ones
};

// The editor a double click on (row, column) opens in a table of type
// 0..21: first the type's gate (type 0 only column 1; types 10, 13, 14, 16,
// 20 any column; 15, 19, 21 any but column 0; 18 columns 1 and 2; every
// other type column 1 of an editable row), then the type's table of
// drop-down and edit-box rows or columns. Other types open nothing.
edit_list_choice edit_list_editor_for(int table_type, int row, int column, bool row_editable);

// The entry a drop-down opens on: the last entry equal to the cell's text,
// entry 0 when none is (or -1 for an empty list).
int edit_list_pick_entry(const std::vector<std::string>& entries, std::string_view cell_text);

// An option list as the owners write it: texts up to (not including) the
// first empty text; a null pointer also ends it.
std::vector<std::string> edit_list_options(const char* const* texts);
