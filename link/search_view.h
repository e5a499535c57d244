// What discovery and the incoming-device server need of the main dialog:
// its device list 1140, progress bar 1242, adapter combo box 1182, status
// line 1106, the Search button 1000, the server port edit 1027 and the
// server buttons Start 7 and Stop 10, timer 1 and the confirmation box.
//
// Threading contract:
// - post() may be called from any thread. It queues the call for the
//   user-interface thread and returns at once; queued calls run there one
//   by one in the order they were posted. A view that is gone drops what is
//   still queued; it never runs it. The main dialog maps post() to its
//   window layer's posted messages; the test double queues the calls and
//   runs them on the test thread that pumps it.
// - Every other member is called only on the user-interface thread: from
//   the dialog's own handlers (on_search, on_server_start, the timer) or
//   from inside a posted call. The search and server threads never call
//   them directly; they post.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text/text.h"

// Control ids of the main dialog that these routines enable and read.
constexpr int VIEW_ID_SEARCH_BUTTON = 1000;
constexpr int VIEW_ID_SERVER_PORT_EDIT = 1027;
constexpr int VIEW_ID_SERVER_START = 7;
constexpr int VIEW_ID_SERVER_STOP = 10;
constexpr int VIEW_TIMER_SEARCH = 1;

// Columns of device list 1140.
constexpr int VIEW_COL_NAME = 0;
constexpr int VIEW_COL_ADDRESS = 1;
constexpr int VIEW_COL_MAC = 2;
constexpr int VIEW_COL_MODE = 3;

// A UTF-8 text as the dialog shows it when it decodes into a buffer of
// `chars` UTF-16 units: cut to chars - 1 units at a character boundary.
inline std::string view_text_cut(std::string_view utf8, size_t chars)
{
    std::u16string wide(chars, u'\0');
    wide.resize(utf8_to_wide(utf8, wide.data(), chars));
    return u16_to_utf8(wide);
}

class search_view {
public:
    virtual ~search_view() = default;

    // Any thread: runs `call` later on the user-interface thread.
    virtual void post(std::function<void()> call) = 0;

    // --- user-interface thread only ---

    // The status line (UTF-8).
    virtual void status_text(const std::string& text) = 0;

    // Device list 1140: rows of four UTF-8 cells.
    virtual int list_row_count() = 0;
    virtual std::string list_cell(int row, int col) = 0;
    virtual void list_set_cell(int row, int col, const std::string& text) = 0;
    // Appends an empty row and returns its index.
    virtual int list_append_row() = 0;
    virtual void list_delete_all() = 0;
    // Deletes one row; the rows below move up.
    virtual void list_delete_row(int row) = 0;

    // Progress bar 1242.
    virtual void progress_range(int low, int high) = 0;
    virtual void progress_pos(int pos) = 0;

    // Adapter combo box 1182: the labels (UTF-8) with their table index as
    // item data; `selected` is the item to select.
    virtual void adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected) = 0;

    // Buttons and the port edit, by control id.
    virtual void enable_control(int id, bool enabled) = 0;
    virtual std::string control_text(int id) = 0;

    // Timer `id` of the dialog, ticking every `ms`; the dialog routes timer 1
    // to search_on_timer.
    virtual void timer_start(int id, int ms) = 0;
    virtual void timer_stop(int id) = 0;

    // A modal box with OK and Cancel and the exclamation icon. true for OK.
    virtual bool confirm(const std::string& caption, const std::string& text) = 0;
};
