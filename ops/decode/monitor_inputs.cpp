/*
 * Turns a decoded frame's text writes into numbers for the trend chart and the loopback check.
 * Each analog-page write with an id in 5000-5031 is mapped to its channel through ai_index and
 * parsed. Each digital-page write in the DI id run sets that input. Writes are taken in order, so
 * a later write to the same channel replaces an earlier one.
 */
#include "ops/decode/monitor_inputs.h"

#include <charconv>

#include "ops/decode/monitor_ids.h"

namespace {

// Channel index of each analog value edit, by id - 5000 (-1: none).
constexpr std::array<int, 32> ai_index_table()
{
    // The value ids are not in channel order, so this builds a reverse map. For example, id 5010
    // lands in slot 10 as channel 8 (CH09), and id 5008 lands in slot 8 as channel 16 (CH17).
    std::array<int, 32> t{};
    for (auto& v : t)
        v = -1;
    for (size_t i = 0; i < aiq_value_ids.size(); ++i)
        t[static_cast<size_t>(aiq_value_ids[i] - 5000)] = static_cast<int>(i);
    return t;
}
constexpr std::array<int, 32> ai_index = ai_index_table();

std::optional<double> number(const std::string& text)
{
    // "%.3f," and the like: the number ends at the first character that is
    // not part of it.
    double v = 0;
    // from_chars parses only a prefix, so "1.234," gives 1.234. No parse at all leaves the channel
    // empty.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

} // namespace

monitor_inputs monitor_inputs_of(const monitor_decode_result& r)
{
    monitor_inputs in;
    for (const monitor_text_write& w : r.writes) {
        if (w.target == monitor_target::analog_page && w.id >= 5000 && w.id < 5032) {
            const int ch = ai_index[static_cast<size_t>(w.id - 5000)];
            if (ch < 0)
                continue;
            in.ai[static_cast<size_t>(ch)] = number(w.text);
            // any_ai becomes true only once some text has parsed, and it never turns back to
            // false.
            in.any_ai = in.any_ai || in.ai[static_cast<size_t>(ch)].has_value();
        } else if (w.target == monitor_target::digital_page && w.id >= diq_di_ids.front() &&
                   w.id <= diq_di_ids.back()) {
            // Only the exact text "1" counts as on; any other text is 0. any_di is set by any DI
            // write, whatever its text.
            in.di[static_cast<size_t>(w.id - diq_di_ids.front())] = w.text == "1" ? 1 : 0;
            in.any_di = true;
        }
    }
    return in;
}
