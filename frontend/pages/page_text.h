// What the settings pages share: setting up their editable tables, matching
// a cell text against an option list, and reading numbers from cell texts
// the way the pages always have ("%d", "%d.%d.%d.%d": leading blanks, a
// sign, digits, anything after the number ignored).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "config/cell_text.h"
#include "platform/ui/list_view.h"
#include "platform/ui/window_ref.h"

class CEditListCtrl;

struct page_column {
    const char* title;
    int width; // pixels
};

struct page_table {
    CEditListCtrl* list;
    int table_type;
    std::vector<page_column> columns;
};

// Extended styles the pages add to their tables: grid lines, sub-item
// images, track select, full-row select, flat scroll bars (0x12B).
inline constexpr uint32_t PAGE_TABLE_STYLE = ui::lvx_grid_lines | ui::lvx_subitem_images | ui::lvx_track_select |
                                             ui::lvx_full_row_select | ui::lvx_flat_sb;

// Table type, the page as owner, the extended styles, both scroll bars and
// the columns.
void init_page_table(const page_table& t, const ui::window_ref& owner, uint32_t extended_style);
// Column 1 of rows 0..63 takes the row colour (the parameter grids).
void colour_value_column(CEditListCtrl* grid);
