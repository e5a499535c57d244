/*
 * Builds and keeps the adapter table behind the combo box. rebuild asks the injectable source for
 * the system's adapters, turns each non-zero address into a labelled entry after the fixed "all
 * adapters" entry, and swaps the result in under the mutex together with a checked selection.
 * refresh_adapters copies the rebuilt table into (label, index) pairs and posts them to the view.
 * The source is copied out under the lock and called without it, so a slow system query never
 * holds up snapshot or selection readers.
 */
#include "link/adapters.h"

#include "link/discovery.h"
#include "link/search_view.h"
#include "platform/text/text.h"

adapter_table g_adapter_table;

namespace {

adapter_entry all_adapters_entry()
{
    adapter_entry e;
    e.label = ADAPTER_ALL_LABEL;
    return e;
}

std::string entry_label(const std::string& description, uint32_t addr)
{
    std::string label = description + "==<" + ipv4_text(addr) + ">";
    label.resize(utf8_cut_length(label, ADAPTER_LABEL_MAX));
    return label;
}

// One table entry per address, in the system's order. The address 0.0.0.0
// ends an adapter's list, as it does in the system's own listing.
std::vector<adapter_entry> build_entries(const std::vector<system_adapter>& adapters)
{
    std::vector<adapter_entry> entries{all_adapters_entry()};
    for (const system_adapter& a : adapters) {
        for (const system_adapter::address& ad : a.addresses) {
            if (ad.addr == 0)
                break;
            // The cap counts entry 0 too, so at most 15 addresses join it; every later address, of
            // this adapter or the next, is dropped.
            if (entries.size() >= static_cast<size_t>(ADAPTER_TABLE_MAX))
                return entries;
            adapter_entry e;
            e.label = entry_label(a.description, ad.addr);
            e.addr = ad.addr;
            e.mask = ad.mask;
            // Every address of one adapter carries that adapter's same gateway.
            e.gateway = a.gateway;
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

} // namespace

adapter_table::adapter_table() : source_(system_adapter_source), entries_{all_adapters_entry()} {}

void adapter_table::set_source(adapter_source source)
{
    std::lock_guard<std::mutex> lock(mu_);
    source_ = std::move(source);
}

adapter_snapshot adapter_table::rebuild(int keep_sel)
{
    // The source is copied under the lock and then called outside it, so set_source may run during
    // a rebuild without racing the call.
    adapter_source source;
    {
        std::lock_guard<std::mutex> lock(mu_);
        source = source_;
    }
    std::vector<system_adapter> adapters;
    std::vector<adapter_entry> entries{all_adapters_entry()};
    // A missing or failing source leaves only the all-adapters entry, so any kept selection above
    // 0 falls back to 0.
    if (source && source(&adapters))
        entries = build_entries(adapters);

    std::lock_guard<std::mutex> lock(mu_);
    entries_ = std::move(entries);
    // With 3 entries, keep_sel 2 stays 2, while keep_sel 3 or -1 becomes 0.
    sel_ = keep_sel >= 0 && keep_sel < static_cast<int>(entries_.size()) ? keep_sel : 0;
    return adapter_snapshot{entries_, sel_};
}

adapter_snapshot adapter_table::snapshot() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return adapter_snapshot{entries_, sel_};
}

int adapter_table::selection() const
{
    std::lock_guard<std::mutex> lock(mu_);
    return sel_;
}

int refresh_adapters(int keep_sel, search_view* view, adapter_table& table)
{
    // The table is rebuilt even when there is no view, so snapshot and selection stay current for
    // other readers.
    const adapter_snapshot snap = table.rebuild(keep_sel);
    if (!view)
        return 1;
    std::vector<std::pair<std::string, int>> items;
    // Each item pairs the label, cut by view_text_cut to ADAPTER_COMBO_CHARS + 1, with its table
    // index.
    for (size_t i = 0; i < snap.entries.size(); ++i)
        items.emplace_back(view_text_cut(snap.entries[i].label, ADAPTER_COMBO_CHARS + 1), static_cast<int>(i));
    const int sel = snap.sel;
    // The items are moved into the posted call, so the view gets its own copy, independent of
    // later rebuilds.
    view->post([view, items = std::move(items), sel] { view->adapter_items(items, sel); });
    return 1;
}

void on_adapter_changed(int sel, search_view* view, adapter_table& table)
{
    // A selection change rebuilds the whole table, so adapters added or removed since the last
    // refresh show up at the same time.
    refresh_adapters(sel, view, table);
}
