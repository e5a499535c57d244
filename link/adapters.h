// The table of local network adapters behind the adapter combo box: entry 0
// "LAN all Adapter" (all addresses zero), then up to 15 adapter addresses.
// The search receiver opens one socket per non-zero address, so the table's
// 16 entries match the search receiver's 16 socket slots.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net_adapters.h"

class search_view;

constexpr int ADAPTER_TABLE_MAX = 16;
constexpr size_t ADAPTER_LABEL_MAX = 255; // bytes of the label, as in its 256-byte field
constexpr size_t ADAPTER_COMBO_CHARS = 127;
constexpr const char* ADAPTER_ALL_LABEL = "LAN all Adapter";

struct adapter_entry {
    std::string label; // "<description>==<a.b.c.d>", UTF-8, at most 255 bytes
    uint32_t addr = 0;  // host order
    uint32_t mask = 0;
    uint32_t gateway = 0; // the adapter's first gateway
};

// Fills the list; false when the system's list cannot be had.
using adapter_source = std::function<bool(std::vector<system_adapter>*)>;

struct adapter_snapshot {
    std::vector<adapter_entry> entries; // entries[0] is "LAN all Adapter"
    int sel = 0;                        // 0: all adapters
};

class adapter_table {
public:
    adapter_table();
    // Replaces where the adapters come from (tests inject loopback entries).
    void set_source(adapter_source source);

    // Stores `keep_sel`, rebuilds the entries from the source and puts the
    // selection back to 0 when it is not below the new count. Returns the
    // table as rebuilt.
    adapter_snapshot rebuild(int keep_sel);

    adapter_snapshot snapshot() const;
    int selection() const;

private:
    mutable std::mutex mu_;
    adapter_source source_;
    std::vector<adapter_entry> entries_;
    int sel_ = 0;
};

extern adapter_table g_adapter_table;

// Rebuilds the table with the selection to keep and posts the combo box's
// new items and selection to the view (which may be null). Any thread.
// Returns 1.
int refresh_adapters(int keep_sel, search_view* view, adapter_table& table = g_adapter_table);
// The combo box's selection changed (user-interface thread).
void on_adapter_changed(int sel, search_view* view, adapter_table& table = g_adapter_table);
