// The commands of the RTU table's context menu (menu 147) and its two
// buttons, on the table's cell texts; the image changes only with the
// page's next store. Copy keeps up to 32 channels in a buffer that outlives
// a paste, so one copy can be pasted several times.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "frontend/pages/rtu_rows.h"
#include "platform/ui/menu.h"

class CEditListCtrl;

// Context menu commands.
constexpr int RTU_CMD_DELETE_ALL = 32837;
constexpr int RTU_CMD_ENABLE_ALL = 32838;
constexpr int RTU_CMD_DISABLE_ALL = 32834;
constexpr int RTU_CMD_REALTIME_ON = 32859;
constexpr int RTU_CMD_REALTIME_OFF = 32861;
constexpr int RTU_CMD_COPY = 32833;
constexpr int RTU_CMD_PASTE = 32836;
constexpr int RTU_CMD_INSERT = 32839;
constexpr int RTU_CMD_DELETE = 32841;
constexpr int RTU_CMD_POLLING_ON = 32862;
constexpr int RTU_CMD_POLLING_OFF = 32863;

// Menu resource 147, its first popup the table's context menu.
extern const ui::menu_item menu_147[];
extern const size_t menu_147_size;
inline ui::menu_spec rtu_context_menu() { return {menu_147, menu_147_size}; }

// Status texts.
extern const char* const RTU_STATUS_FULL;       // "最大支持130条RTU命令"
extern const char* const RTU_STATUS_BUSY;       // "..."
extern const char* const RTU_STATUS_NO_SELECTION;
extern const char* const RTU_STATUS_COPIED;
extern const char* const RTU_STATUS_PASTED;

constexpr size_t RTU_COPY_MAX = 32;

class rtu_table_commands {
public:
    using status_fn = std::function<void(const std::string&)>;
    rtu_table_commands(CEditListCtrl& table, status_fn status) : table_(table), status_(std::move(status)) {}

    // Runs a context-menu command; false for an id that is not one.
    bool run(int command);

    void delete_all();
    // Column 1, 8 or 9 of every row "Enable" or "Disable".
    void set_column(int column, bool enable);
    void copy();
    void paste();
    void insert();
    void delete_first_selected();

    // Button 1005: a row after the last (a copy of it, or the first row's
    // defaults in an empty table); button 1006: every selected row goes.
    void add_row();
    void delete_selected();

    const std::vector<rtu_record>& copy_buffer() const { return buffer_; }

private:
    // Appends a row with `texts`; false (and the full status) at 130 rows.
    bool append(const rtu_row_texts& texts);

    CEditListCtrl& table_;
    status_fn status_;
    std::vector<rtu_record> buffer_;
};
