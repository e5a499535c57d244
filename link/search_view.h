// What discovery and the incoming-device server need of the main dialog
// besides the device list (device_list_view): the status line, the search's
// progress and its busy state, the adapter choice, the confirmation box and
// the state of the server. The dialog decides which control shows each.
//
// The threading contract is device_list_view's: post() from any thread,
// everything else on the user-interface thread only.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "link/device_list_view.h"

class search_view : public device_list_view {
public:
    // --- user-interface thread only ---

    // The status line (UTF-8).
    virtual void status_text(const std::string& text) = 0;

    // The search's progress, a position within low..high.
    virtual void progress_range(int low, int high) = 0;
    virtual void progress_pos(int pos) = 0;
    // Whether a search can be started (off while the receiver runs).
    virtual void search_enabled(bool enabled) = 0;
    // The progress tick: from start until stop the view calls
    // search_on_timer every `ms` milliseconds on the user-interface thread.
    virtual void search_timer_start(int ms) = 0;
    virtual void search_timer_stop() = 0;

    // The adapter choice: the labels (UTF-8) with their table index as
    // item data; `selected` is the item to select.
    virtual void adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected) = 0;

    // A question with OK and Cancel and the exclamation icon. true for OK.
    virtual bool confirm(const std::string& caption, const std::string& text) = 0;

    // The incoming-device server: whether it can be started, stopped, and
    // its port changed, and the port as the user typed it.
    virtual void server_start_enabled(bool enabled) = 0;
    virtual void server_stop_enabled(bool enabled) = 0;
    virtual void server_port_enabled(bool enabled) = 0;
    virtual std::string server_port_text() = 0;
};
