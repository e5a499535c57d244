/*
 * Sets up each settings table from its description (type, owner, styles, scroll bars, columns in
 * vector order) and gives a parameter grid's value column the row colour.
 */
#include "frontend/pages/page_text.h"

#include <cctype>
#include <cstring>
#include <string>

#include "frontend/controls/edit_list_ctrl.h"
#include "platform/text/text.h"

namespace {

constexpr int GRID_COLOURED_ROWS = 64;

} // namespace

void init_page_table(const page_table& t, const ui::window_ref& owner, uint32_t extended_style)
{
    t.list->set_table_type(t.table_type);
    t.list->set_owner(owner);
    t.list->add_extended_style(extended_style);
    t.list->show_scroll_bars(true, true);
    for (size_t c = 0; c < t.columns.size(); ++c)
        t.list->insert_column(static_cast<int>(c), t.columns[c].title, t.columns[c].width);
}

void colour_value_column(CEditListCtrl* grid)
{
    // Only rows 0..63 are marked, however many rows the grid holds.
    for (int r = 0; r < GRID_COLOURED_ROWS; ++r)
        grid->set_coloured_columns(r, {1});
}
