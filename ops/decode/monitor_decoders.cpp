#include "ops/decode/monitor_decoders.h"

#include <cstring>

#include "ops/decode/monitor_ids.h"
#include "ops/decode/monitor_tables.h"
#include "ops/decode/monitor_value_rules.h"
#include "platform/bytes/byte_reader.h"
#include "platform/text/text.h"

namespace {

constexpr size_t HEAD = 2;            // type and length bytes before the data
constexpr size_t TEXT_CHARS = 63;     // texts are formed in 64-character buffers
constexpr size_t LOG_TEXT_BYTES = 63; // one value's bytes in the log
constexpr size_t INFO_NAME_CHARS = 255;
constexpr int AI_CHANNELS = 32, COUNTERS = 8, TC_TYPES = 9;


// The value and the divisor are held in single precision, as the module's
// tool always computed them, before the text is formed.
float scaled_reading(int32_t raw, float div)
{
    float v = static_cast<float>(raw);
    v /= div;
    return v;
}

size_t value_width(value_shape s)
{
    return s == value_shape::count32 || s == value_shape::sample ? 4 : 2;
}

bool logged(value_shape s)
{
    return s == value_shape::milli || s == value_shape::tenth || s == value_shape::fiftieth ||
           s == value_shape::count32;
}

// The text of the value at the reader's position (a zero reads nothing).
std::string shape_text(value_shape s, byte_reader& r)
{
    switch (s) {
    case value_shape::milli: return monitor_text_milli(r.be_i16());
    case value_shape::tenth: return monitor_text_tenth(r.be_i16());
    case value_shape::fiftieth: return monitor_text_fiftieth(r.be_i16());
    case value_shape::count32: return monitor_text_count(r.be_i32());
    case value_shape::extra: return monitor_text_extra(r.be_i16());
    case value_shape::sample: return monitor_text_sample(r.be_i32());
    case value_shape::zero: return monitor_text_sample(0);
    }
    return {};
}

// Where the values of a value frame start and what its index bytes say.
struct value_frame {
    const uint8_t* p;
    size_t n;     // whole payload length
    size_t base;  // offset of the first value
    int first;    // first-index byte
    int count;    // count byte
};

// Writes the rule's blocks into the column `ids` (the value column, or the
// min or max column for samples), reading only values inside the frame.
void run_rule(const value_rule& rule, const value_frame& f, const std::array<int, 32>& ids, monitor_decode_result& r)
{
    size_t cursor = f.base;
    for (const value_block& b : rule.blocks) {
        const size_t w = value_width(b.shape);
        const int count = b.count == COUNTED ? f.count : b.count;
        int channel = b.channel + (b.from_first ? f.first : 0);
        size_t at = b.source >= 0 ? f.base + static_cast<size_t>(b.source) * w : cursor;
        for (int i = 0; i < count && channel < AI_CHANNELS; ++i, ++channel) {
            byte_reader in(f.p, f.n);
            if (b.shape != value_shape::zero) {
                in.seek(at);
                if (!in.has(w))
                    break; // the frame ends before this value
            }
            std::string text = shape_text(b.shape, in);
            if (b.shape != value_shape::zero)
                at += w;
            if (logged(b.shape))
                r.log.append(text, 0, LOG_TEXT_BYTES);
            r.writes.push_back({monitor_target::analog_page, ids[static_cast<size_t>(channel)], std::move(text)});
        }
        if (b.source < 0 && b.shape != value_shape::zero)
            cursor += static_cast<size_t>(count > 0 ? count : 0) * w;
    }
}

// A logged value frame: the rule's texts into the value column, then the
// line end (a known type without blocks shows and logs nothing).
monitor_decode_result logged_values(const std::vector<value_rule>& rules, const value_frame& f, uint8_t type)
{
    monitor_decode_result r;
    const value_rule* rule = find_value_rule(rules, type);
    if (!rule)
        return r;
    r.result = 1;
    if (rule->blocks.empty())
        return r;
    run_rule(*rule, f, aiq_value_ids, r);
    r.log += "\r\n";
    return r;
}

monitor_decode_result sample_values(const std::vector<value_rule>& rules, const value_frame& f,
                                    const monitor_decode_state& s)
{
    monitor_decode_result r;
    const value_rule* rule = find_value_rule(rules, s.module_type);
    if (!rule)
        return r;
    r.result = 1;
    run_rule(*rule, f, s.sample_column == 1 ? aiq_max_ids : aiq_min_ids, r);
    return r;
}

// The first-index and count bytes stand just before the values; a frame
// that ends before them reads them as 0.
value_frame indexed_frame(const uint8_t* p, size_t n, size_t base)
{
    byte_reader r(p, n);
    r.seek(base - 2);
    const int first = r.u8();
    const int count = r.u8();
    return {p, n, base, first, count};
}
value_frame main_frame(const uint8_t* p, size_t n)
{
    return indexed_frame(p, n, HEAD + 2);
}
value_frame sub_frame(const uint8_t* p, size_t n)
{
    return indexed_frame(p, n, HEAD + 4);
}
bool for_selected_sub(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    byte_reader r(p, n);
    r.skip(HEAD);
    const int module = r.u8();
    return r.ok() && module + 1 == s.selected;
}

// The info line: model, optional version and name, then the slots in the
// order I1..I4, Q1..Q4. Cut to 63 characters (never inside a surrogate pair)
// unless `whole`.
std::string info_line(const char* model, const uint8_t* version, std::u16string_view name,
                      const std::array<uint8_t, 8>& slots, bool whole = false)
{
    std::u16string line = utf8_to_u16(model);
    if (version) {
        line += u"-V";
        for (int i = 0; i < 3; ++i) {
            if (i)
                line += u'.';
            line += static_cast<char16_t>(version[i]);
        }
    }
    line += name;
    static const char* const LABELS[] = {"/I1-", "/I2-", "/I3-", "/I4-", "/Q1-", "/Q2-", "/Q3-", "/Q4-"};
    static const int ORDER[] = {0, 2, 4, 6, 1, 3, 5, 7};
    for (int k = 0; k < 8; ++k) {
        line += utf8_to_u16(LABELS[k]);
        line += utf8_to_u16(slot_code_table[slots[static_cast<size_t>(ORDER[k])] & 0x1Fu]);
    }
    // A version character 0 ended the text where it stood.
    if (const size_t nul = line.find(u'\0'); nul != std::u16string::npos)
        line.resize(nul);
    if (!whole && line.size() > TEXT_CHARS) {
        size_t cut = TEXT_CHARS;
        if (line[cut - 1] >= 0xD800 && line[cut - 1] <= 0xDBFF)
            --cut;
        line.resize(cut);
    }
    return u16_to_utf8(line);
}

} // namespace

// ---------------------------------------------------------------- texts

std::string monitor_text_milli(int16_t raw)
{
    return c_format("%.3f,", static_cast<double>(scaled_reading(raw, 1000.0f)));
}
std::string monitor_text_tenth(int16_t raw)
{
    return c_format("%.1f,", static_cast<double>(scaled_reading(raw, 10.0f)));
}
std::string monitor_text_fiftieth(int16_t raw)
{
    return c_format("%.1f,", static_cast<double>(scaled_reading(raw, 50.0f)));
}
std::string monitor_text_count(int32_t raw)
{
    return c_format("%d,", raw);
}
std::string monitor_text_extra(int16_t raw)
{
    return c_format("%f", static_cast<double>(scaled_reading(raw, 1000.0f)));
}
std::string monitor_text_sample(int32_t raw)
{
    return c_format("%.4f", static_cast<double>(scaled_reading(raw, 100000.0f)));
}

// ---------------------------------------------------------------- info lines

monitor_decode_result monitor_on_info(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    monitor_decode_result r;
    // Nine data bytes carry the type and the eight slot codes: a shorter
    // reply has no line to show. Three version bytes and the name may follow.
    byte_reader in(p, n);
    in.skip(HEAD);
    const uint8_t type = in.u8();
    const std::span<const uint8_t> slot_bytes = in.bytes(8);
    if (!in.ok())
        return r;
    const std::span<const uint8_t> version = in.has(3) ? in.bytes(3) : std::span<const uint8_t>();
    std::u16string name;
    if (!version.empty() && in.has(1)) {
        const std::string_view raw = in.chars(in.remaining());
        name = utf8_to_u16(raw.substr(0, raw.find('\0')));
        if (name.size() > INFO_NAME_CHARS)
            name.resize(INFO_NAME_CHARS);
    }
    std::array<uint8_t, 8> slots;
    std::memcpy(slots.data(), slot_bytes.data(), 8);
    r.result = 1;
    r.module_type = type;
    r.slot_codes = slots;
    r.writes.push_back({monitor_target::main_dialog, 3020,
                        info_line(main_model_table[type], version.empty() ? nullptr : version.data(), name, slots)});
    r.info_whole = info_line(main_model_table[type], version.empty() ? nullptr : version.data(), name, slots, true);
    return r;
}

monitor_decode_result monitor_on_sub_info(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    monitor_decode_result r;
    // Module number, the constant 1, the type and eight slot codes: 11 bytes,
    // then perhaps three version bytes.
    byte_reader in(p, n);
    in.skip(HEAD + 1);
    const uint8_t one = in.u8();
    const uint8_t type = in.u8();
    const std::span<const uint8_t> slot_bytes = in.bytes(8);
    if (!in.ok() || one != 1)
        return r;
    const std::span<const uint8_t> version = in.has(3) ? in.bytes(3) : std::span<const uint8_t>();
    std::array<uint8_t, 8> slots;
    std::memcpy(slots.data(), slot_bytes.data(), 8);
    r.result = 1;
    r.module_type = type;
    r.slot_codes = slots;
    r.writes.push_back({monitor_target::main_dialog, 3020,
                        info_line(sub_model_table[type], version.empty() ? nullptr : version.data(), {}, slots)});
    r.info_whole = info_line(sub_model_table[type], version.empty() ? nullptr : version.data(), {}, slots, true);
    return r;
}

// ---------------------------------------------------------------- analog values

monitor_decode_result monitor_on_ai_values(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (s.selected != 0)
        return {};
    return logged_values(main_ai_rules, main_frame(p, n), s.module_type);
}

monitor_decode_result monitor_on_temperatures(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (s.selected != 0)
        return {};
    return logged_values(main_temperature_rules, main_frame(p, n), s.module_type);
}

monitor_decode_result monitor_on_samples(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (s.reference_busy == 1)
        return {};
    return sample_values(main_sample_rules, main_frame(p, n), s);
}

monitor_decode_result monitor_on_sub_ai_values(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (!for_selected_sub(p, n, s))
        return {};
    return logged_values(sub_ai_rules, sub_frame(p, n), s.module_type);
}

monitor_decode_result monitor_on_sub_temperatures(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (!for_selected_sub(p, n, s))
        return {};
    return logged_values(sub_temperature_rules, sub_frame(p, n), s.module_type);
}

monitor_decode_result monitor_on_sub_samples(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    if (s.reference_busy == 1 || !for_selected_sub(p, n, s))
        return {};
    return sample_values(sub_sample_rules, sub_frame(p, n), s);
}

monitor_decode_result monitor_on_tc_type(const uint8_t* p, size_t n, const monitor_decode_state& s)
{
    monitor_decode_result r;
    // The index is data byte 2; one outside the nine types selects nothing.
    byte_reader in(p, n);
    in.skip(HEAD + 2);
    const uint8_t index = in.u8();
    if (!for_selected_sub(p, n, s) || !in.ok() || index >= TC_TYPES)
        return r;
    r.result = 1;
    r.tc_index = index;
    return r;
}

// ---------------------------------------------------------------- digital page

namespace {

// Bits of a bitmap at `bitmap` into ids[first + i] while i < count and
// first + i is inside the table and the bitmap byte inside the frame.
template <size_t N>
monitor_decode_result bits(const uint8_t* p, size_t n, size_t first_at, const std::array<int, N>& ids)
{
    monitor_decode_result r;
    byte_reader in(p, n);
    in.skip(first_at);
    const int first = in.u8(), count = in.u8();
    if (!in.ok())
        return r;
    // The bitmap is what the frame holds after the index bytes.
    const std::span<const uint8_t> bitmap = in.bytes(in.remaining());
    r.result = 1;
    for (int i = 0; i < count && first + i < static_cast<int>(N); ++i) {
        const size_t byte = static_cast<size_t>(i / 8);
        if (byte >= bitmap.size())
            break;
        const int bit = (bitmap[byte] >> (i % 8)) & 1;
        r.writes.push_back({monitor_target::digital_page, ids[static_cast<size_t>(first + i)], bit ? "1" : "0"});
    }
    return r;
}

} // namespace

monitor_decode_result monitor_on_di_bits(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    return bits(p, n, HEAD, diq_di_ids);
}

monitor_decode_result monitor_on_sub_di_bits(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    byte_reader in(p, n);
    in.skip(HEAD + 1);
    if (in.u8() != 1 || !in.ok())
        return {};
    return bits(p, n, HEAD + 2, diq_di_ids);
}

monitor_decode_result monitor_on_pi_bits(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    return bits(p, n, HEAD, diq_pi_ids);
}

monitor_decode_result monitor_on_counters(const uint8_t* p, size_t n, const monitor_decode_state&)
{
    monitor_decode_result r;
    byte_reader in(p, n);
    in.skip(HEAD);
    const int first = in.u8(), count = in.u8();
    if (!in.ok())
        return r;
    r.result = 1;
    for (int i = 0; i < count && first + i < COUNTERS; ++i) {
        const int32_t value = in.be_i32();
        if (!in.ok())
            break;
        r.writes.push_back(
            {monitor_target::digital_page, diq_counter_ids[static_cast<size_t>(first + i)], c_format("%d", value)});
    }
    return r;
}
