// Device list 1140 as the main dialog shows it: one row of four texts per
// device record, found again by the texts of its MAC and mode cells (so an
// edited MAC cell makes a row no device's any more, as it was typed).
//
// The routines work on any list with the list control's calls (row_count,
// text, set_text, append_row, delete_row): the dialog's CEditListCtrl, and
// the tests' stand-ins. User-interface thread.
#pragma once

#include <concepts>
#include <string>
#include <unordered_map>
#include <vector>

#include "link/device_list.h"
#include "link/discovery.h"
#include "platform/text/text.h"

// Columns of device list 1140.
constexpr int VIEW_COL_NAME = 0;
constexpr int VIEW_COL_ADDRESS = 1;
constexpr int VIEW_COL_MAC = 2;
constexpr int VIEW_COL_MODE = 3;

// The connection-mode texts of column 3.
inline constexpr const char* DEVICE_MODE_TEXT_REMOTE = "Remote";
inline constexpr const char* DEVICE_MODE_TEXT_LOCAL = "Local";

// The list control's calls the routines use.
template <class List>
concept device_row_list = requires(List& l, int row, int col, const std::string& s) {
    { l.row_count() } -> std::convertible_to<int>;
    { l.text(row, col) } -> std::convertible_to<std::string>;
    l.set_text(row, col, s);
    { l.append_row(s) } -> std::convertible_to<int>;
    l.delete_row(row);
};

namespace device_rows_detail {

// A row matches a record when its MAC text reads as the record's MAC and its
// mode text is "Remote" exactly when the record is Remote.
struct row_key {
    mac_address mac;
    bool remote;
    bool operator==(const row_key&) const = default;
};
struct row_key_hash {
    size_t operator()(const row_key& k) const
    {
        uint64_t v = k.remote ? 1 : 0;
        for (uint8_t b : k.mac)
            v = (v << 8) | b;
        return std::hash<uint64_t>{}(v);
    }
};

template <device_row_list List>
void write_row(List& l, int row, const device_record& rec)
{
    const bool remote = rec.mode == DEVICE_MODE_REMOTE;
    l.set_text(row, VIEW_COL_NAME, view_text_cut(rec.info.name(), DEVICE_NAME_SIZE));
    l.set_text(row, VIEW_COL_ADDRESS, ipv4_text(rec.info.ipv4()));
    l.set_text(row, VIEW_COL_MAC, mac_text(rec.info.mac()));
    l.set_text(row, VIEW_COL_MODE, remote ? DEVICE_MODE_TEXT_REMOTE : DEVICE_MODE_TEXT_LOCAL);
}

} // namespace device_rows_detail

// Updates the first row that matches the record, or appends one. Returns 1.
template <device_row_list List>
int show_device_row(List& l, const device_record& rec)
{
    const bool remote = rec.mode == DEVICE_MODE_REMOTE;
    const mac_address mac = rec.info.mac();
    int row = -1;
    const int rows = l.row_count();
    for (int r = 0; r < rows && row < 0; ++r) {
        mac_address m{};
        if (!parse_mac_text(l.text(r, VIEW_COL_MAC), &m) || m != mac)
            continue;
        if ((l.text(r, VIEW_COL_MODE) == DEVICE_MODE_TEXT_REMOTE) == remote)
            row = r;
    }
    if (row < 0)
        row = l.append_row("");
    device_rows_detail::write_row(l, row, rec);
    return 1;
}

// The same for many records at once: the rows are read once, not once per
// record, so a flood of discovery replies costs one lookup each. A record
// whose row is not there yet gets a new row, in the order given.
template <device_row_list List>
void show_device_rows(List& l, const std::vector<device_record>& recs)
{
    using namespace device_rows_detail;
    if (recs.empty())
        return;
    // One record (a device that connected in): the walk stops at its row and
    // builds no index.
    if (recs.size() == 1) {
        show_device_row(l, recs.front());
        return;
    }
    // The first row of each key, as the walk of show_device_row finds it.
    std::unordered_map<row_key, int, row_key_hash> rows;
    const int count = l.row_count();
    rows.reserve(static_cast<size_t>(count) + recs.size());
    for (int r = 0; r < count; ++r) {
        mac_address m{};
        if (parse_mac_text(l.text(r, VIEW_COL_MAC), &m))
            rows.emplace(row_key{m, l.text(r, VIEW_COL_MODE) == DEVICE_MODE_TEXT_REMOTE}, r);
    }
    for (const device_record& rec : recs) {
        const row_key k{rec.info.mac(), rec.mode == DEVICE_MODE_REMOTE};
        auto it = rows.find(k);
        const int row = it != rows.end() ? it->second : l.append_row("");
        if (it == rows.end())
            rows.emplace(k, row);
        write_row(l, row, rec);
    }
}

// Deletes the first Remote row of that MAC (a device that connected in has
// gone); the rows below move up.
template <device_row_list List>
void remove_remote_row(List& l, const mac_address& mac)
{
    const int rows = l.row_count();
    for (int r = 0; r < rows; ++r) {
        mac_address m{};
        if (parse_mac_text(l.text(r, VIEW_COL_MAC), &m) && m == mac &&
            l.text(r, VIEW_COL_MODE) == DEVICE_MODE_TEXT_REMOTE) {
            l.delete_row(r);
            return;
        }
    }
}
