/*
 * Carries out the RTU table's context-menu and button commands directly on the list control's cell
 * texts. Rows go through rtu_rows only when they enter or leave the copy buffer of up to 32
 * records. run() looks a command id up in the column table first and then in its switch. Copy,
 * paste and add call commit() first, so the text of an open cell editor is already in the table
 * when rows are read or written. Every command that adds or removes rows renumbers column 0
 * afterwards, and appends stop at 130 rows with the full status.
 */
#include "frontend/pages/rtu_table_commands.h"

#include <algorithm>
#include <iterator>

#include "config/image_fields.h"
#include "frontend/controls/edit_list_ctrl.h"

// The popup's entries in display order; every id listed here is one that run() accepts.
const ui::menu_item menu_147[] = {
    {ui::menu_popup, "RTU"},
    {RTU_CMD_DELETE_ALL, "删除所有通道"},
    {ui::menu_separator},
    {RTU_CMD_ENABLE_ALL, "允许所有通道"},
    {RTU_CMD_DISABLE_ALL, "禁止所有通道"},
    {ui::menu_separator},
    {RTU_CMD_REALTIME_ON, "所有通道允许实时写"},
    {RTU_CMD_REALTIME_OFF, "所有通道禁止实时写"},
    {ui::menu_separator},
    {RTU_CMD_COPY, "复制"},
    {RTU_CMD_PASTE, "粘贴"},
    {RTU_CMD_INSERT, "插入"},
    {RTU_CMD_DELETE, "删除"},
    {ui::menu_separator},
    {RTU_CMD_POLLING_ON, "所有通道允许PN轮询"},
    {RTU_CMD_POLLING_OFF, "所有通道禁止PN轮询"},
    {ui::menu_end},
};
const size_t menu_147_size = std::size(menu_147);

// Taken from RTU_COUNT_RULE instead of written here, so the table's limit text is that rule's
// refusal.
const char* const RTU_STATUS_FULL = RTU_COUNT_RULE.refusal;
const char* const RTU_STATUS_BUSY = "...";
const char* const RTU_STATUS_NO_SELECTION = "请选择要拷贝的RTU通道";
const char* const RTU_STATUS_COPIED = "拷贝的TU通道成功";
const char* const RTU_STATUS_PASTED = "粘帖的TU通道成功";

namespace {

struct column_command {
    int command;
    int column;
    bool enable;
};
// run() scans this table before its switch, so these six ids never reach the switch.
constexpr column_command COLUMN_COMMANDS[] = {
    {RTU_CMD_ENABLE_ALL, RTU_COL_ENABLE, true},        {RTU_CMD_DISABLE_ALL, RTU_COL_ENABLE, false},
    {RTU_CMD_REALTIME_ON, RTU_COL_REALTIME, true},     {RTU_CMD_REALTIME_OFF, RTU_COL_REALTIME, false},
    {RTU_CMD_POLLING_ON, RTU_COL_PN_POLLING, true},    {RTU_CMD_POLLING_OFF, RTU_COL_PN_POLLING, false},
};

// Ascending row order, whatever order selected_rows() gives: copy relies on it to take the topmost
// rows, delete_selected to delete from the bottom up.
std::vector<int> sorted_selection(const CEditListCtrl& t)
{
    std::vector<int> rows = t.selected_rows();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// A buffered record as the load shows it (on a copy: the buffer stays as copied).
rtu_row_texts row_of(rtu_record r) { return rtu_record_to_row(rtu_view(r)); }

} // namespace

bool rtu_table_commands::run(int command)
{
    for (const column_command& c : COLUMN_COMMANDS)
        if (c.command == command) {
            set_column(c.column, c.enable);
            return true;
        }
    switch (command) {
    case RTU_CMD_DELETE_ALL: delete_all(); return true;
    case RTU_CMD_COPY: copy(); return true;
    case RTU_CMD_PASTE: paste(); return true;
    case RTU_CMD_INSERT: insert(); return true;
    case RTU_CMD_DELETE: delete_first_selected(); return true;
    default: return false;
    }
}

void rtu_table_commands::delete_all() { table_.delete_all_rows(); }

void rtu_table_commands::set_column(int column, bool enable)
{
    // Only the cell texts change; the flag bits in the image follow at the page's next store.
    for (int r = 0; r < table_.row_count(); ++r)
        table_.set_text(r, column, enable ? "Enable" : "Disable");
}

void rtu_table_commands::copy()
{
    status_(RTU_STATUS_BUSY);
    // Commits an open cell editor first, so its text is the one copied.
    table_.commit();
    const std::vector<int> rows = sorted_selection(table_);
    if (rows.empty()) {
        status_(RTU_STATUS_NO_SELECTION);
        return;
    }
    // The buffer holds 32 channels: the first 32 selected rows from the top.
    buffer_.clear();
    for (int row : rows) {
        // Selected rows past the 32nd are not copied, and the status still reports a copy.
        if (buffer_.size() == RTU_COPY_MAX)
            break;
        rtu_record r{};
        rtu_row_to_record(rtu_table_row(table_, row), rtu_view(r));
        buffer_.push_back(r);
    }
    status_(RTU_STATUS_COPIED);
}

// Checks the limit before adding, so a table never grows past 130 rows.
bool rtu_table_commands::append(const rtu_row_texts& texts)
{
    if (table_.row_count() >= RTU_ROWS_MAX) {
        status_(RTU_STATUS_FULL);
        return false;
    }
    // The new row gets an empty column 0; rtu_table_set_row fills columns 1..9, and callers
    // renumber.
    const int row = table_.append_row("");
    rtu_table_set_row(table_, row, texts);
    return true;
}

void rtu_table_commands::paste()
{
    status_(RTU_STATUS_BUSY);
    table_.commit();
    size_t next = 0;
    const int s = table_.first_selected();
    // With a selected row, the rows from it down are overwritten first.
    for (int row = s; s >= 0 && row < table_.row_count() && next < buffer_.size(); ++row)
        rtu_table_set_row(table_, row, row_of(buffer_[next++]));
    bool stopped = false;
    // The first refused append sets stopped and ends the loop; the records after it are not
    // pasted.
    for (; next < buffer_.size() && !stopped; ++next)
        stopped = !append(row_of(buffer_[next]));
    rtu_number_rows(table_);
    // A paste stopped at 130 rows leaves the full status, not a success.
    if (!stopped)
        status_(RTU_STATUS_PASTED);
}

void rtu_table_commands::insert()
{
    if (table_.row_count() >= RTU_ROWS_MAX) {
        status_(RTU_STATUS_FULL);
        return;
    }
    const int s = table_.first_selected();
    // The new row is empty in every column; it goes after the first selected row, or at the end
    // when none is selected.
    table_.insert_row(s >= 0 ? s + 1 : table_.row_count(), "");
    rtu_number_rows(table_);
}

void rtu_table_commands::delete_first_selected()
{
    const std::vector<int> rows = sorted_selection(table_);
    if (rows.empty())
        return;
    // Only the topmost selected row goes, unlike delete_selected.
    table_.delete_row(rows.front());
    rtu_number_rows(table_);
}

void rtu_table_commands::add_row()
{
    const int n = table_.row_count();
    if (n >= RTU_ROWS_MAX) {
        status_(RTU_STATUS_FULL);
        return;
    }
    table_.commit();
    // The new row copies the last row's committed texts, or takes rtu_first_row() in an empty
    // table.
    append(n > 0 ? rtu_table_row(table_, n - 1) : rtu_first_row());
    rtu_number_rows(table_);
}

void rtu_table_commands::delete_selected()
{
    std::vector<int> rows = sorted_selection(table_);
    // Deleting from the highest index keeps the lower indices valid: with rows 2 and 5 selected,
    // deleting 2 first would move row 5 to 4, and the wrong row would then be deleted.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        table_.delete_row(*it);
    rtu_number_rows(table_);
}
