/*
 * Looks up thermocouple tables by state letter, steps through them in a cycle, and parses a table
 * file's text into scaled KV entries.
 */
#include "monitor/decode/kv_table.h"

#include <cmath>

#include "ops/decode/scan_number.h"

namespace {

// The array order is the button's cycle; R and B read the same file but scale it by different
// factors.
constexpr kv_table_kind kv_tables[] = {
    {'K', "kvcfg-41.txt", 41.3226, "Type=K/J/E/N/T"},
    {'C', "kvcfg-81.txt", 80.68, "Type=C"},
    {'R', "kvcfg-140.txt", 138.22, "Type=R/S"},
    {'B', "kvcfg-140.txt", 177.43, "Type=B"},
};
constexpr size_t kv_table_count = sizeof kv_tables / sizeof kv_tables[0];

size_t index_of(char state)
{
    for (size_t i = 0; i < kv_table_count; ++i)
        if (kv_tables[i].state == state)
            return i;
    // The count doubles as "not found", and both lookups map it to the K table.
    return kv_table_count; // unknown
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

const kv_table_kind& kv_table_for(char state)
{
    const size_t i = index_of(state);
    return kv_tables[i < kv_table_count ? i : 0];
}

const kv_table_kind& kv_table_after(char state)
{
    const size_t i = index_of(state);
    // After B, i + 1 reaches the count and wraps to K; an unknown state gives count + 1 and also
    // lands on K.
    return kv_tables[i + 1 < kv_table_count ? i + 1 : 0];
}

kv_load_result kv_parse(std::string_view file_bytes, double factor, std::array<double, kv_entries>& values)
{
    kv_load_result r;
    if (file_bytes.empty() || file_bytes.size() >= kv_file_limit)
        return r;
    // The file is read as a C string: a NUL ends it.
    file_bytes = file_bytes.substr(0, file_bytes.find('\0'));
    while (r.loaded < kv_entries && !file_bytes.empty()) {
        const size_t lf = file_bytes.find('\n');
        std::string_view line = file_bytes.substr(0, lf);
        file_bytes = lf == std::string_view::npos ? std::string_view{} : file_bytes.substr(lf + 1);
        while (!line.empty() && is_blank(line.front()))
            line.remove_prefix(1);
        if (line.empty())
            continue; // a blank line holds no entry
        const auto v = scan_double(line);
        if (!v)
            break;
        const double scaled = *v * factor;
        if (!std::isfinite(scaled))
            break;
        values[r.loaded++] = scaled;
    }
    return r;
}
