// The device's own records (by device type), the local expansion slots, the
// configuration code and the model and product code. The RTU channel, status
// and disable records are in esi_model_rtu.cpp.
#include "export/model/esi_model.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_set>

#include "export/xml/xml_text.h"
#include "platform/bytes/crc16.h"
#include "config/config_records.h"

namespace {

// How a group of entries is made: bit length, kind, and the name pattern of
// the base record ("I-%d.%d") and of an expansion record ("M%d-I-%d.%d").
enum class grp : uint8_t { none, di, dq, iw, ti, qw, gap };

// The base pattern takes the row and bit of an entry; the expansion pattern takes the slot number
// first.
struct group_kind {
    uint8_t bits;
    uint8_t kind;
    const char* base_name;
    const char* mext_name;
};

// The table is indexed by the grp value, so its rows must keep the enum's order: none, di, dq, iw,
// ti, qw, gap.
const group_kind& kind_of(grp g)
{
    static const group_kind kinds[] = {
        {0, 0, "", ""},
        {1, ESI_ENTRY_DI, "I-%d.%d", "M%d-I-%d.%d"},
        {1, ESI_ENTRY_DQ, "Q-%d.%d", "M%d-Q-%d.%d"},
        {16, ESI_ENTRY_AI, "IW-%d.%d", "M%d-IW-%d.%d"},
        {16, ESI_ENTRY_TI, "TI-%d.%d", "M%d-TI-%d.%d"},
        {16, ESI_ENTRY_AQ, "QW-%d.%d", "M%d-QW-%d.%d"},
        {8, ESI_ENTRY_GAP, "", ""},
    };
    return kinds[static_cast<size_t>(g)];
}

// A group of `count` entries, or (grp::gap) one 8-bit gap named `gap_name`.
struct group {
    // An unused group keeps grp::none with count 0 and adds nothing, which lets the shorter rows
    // of base_rows and mext_rows fill their fixed arrays.
    grp g = grp::none;
    uint8_t count = 0;
    const char* gap_name = nullptr;
};

// Appends a group's entries, numbered from 0 within the group; `slot` 0 means
// the base record's name patterns.
void add_group(esi_pdo_record& r, uint16_t index, const group& gr, int slot)
{
    const group_kind& k = kind_of(gr.g);
    if (gr.g == grp::gap) {
        r.add(index, 8, ESI_ENTRY_GAP, gr.gap_name);
        return;
    }
    // Names go in groups of eight. Entry 10 of an IW group in slot 2 becomes "M2-IW-1.2", and in
    // the base record "IW-1.2". Each group restarts at 0, and any repeat this causes is left to
    // esi_unique_entry_names.
    for (int n = 0; n < gr.count; ++n) {
        std::string name = slot == 0 ? esi_format_name(k.base_name, n / 8, n % 8)
                                     : esi_format_name(k.mext_name, slot, n / 8, n % 8);
        r.add(index, k.bits, k.kind, std::move(name));
    }
}

// --- the device's own records, by device type code ----------------------

struct base_row {
    uint8_t code;
    const char* in_name;
    // The groups are written in array order; esi_build_base_pdos appends the state entries after
    // the input groups.
    group in[4];
    const char* out_name; // nullptr: no output record
    group out[3];
};

constexpr group DI(uint8_t n) { return {grp::di, n}; }
constexpr group DQ(uint8_t n) { return {grp::dq, n}; }
constexpr group IW(uint8_t n) { return {grp::iw, n}; }
constexpr group TI(uint8_t n) { return {grp::ti, n}; }
constexpr group QW(uint8_t n) { return {grp::qw, n}; }
// A gap group carries count 1 only so that it is not empty; add_group writes exactly one 8-bit gap
// for it whatever the count.
constexpr group GAP(const char* name) { return {grp::gap, 1, name}; }

// A type code missing from this table still gets an input record holding only the state entries,
// with no name and no output record.
const base_row base_rows[] = {
    {35, "TZ8609K16-TI", {TI(16)}, nullptr, {}},
    {36, "TZ8609P16-TI", {TI(16)}, nullptr, {}},
    {37, "TZ8603-DI", {DI(16)}, "TZ8603-DQ", {DQ(16)}},
    {38, "TZ8606-NI", {}, "TZ8606-DQ", {DQ(32)}},
    {39, "TZ8607-DI", {DI(32)}, nullptr, {}},
    {40, "TZ8608-DI-AI", {DI(8), GAP("I-Padd8"), IW(8)}, "TZ8608-DQ-AQ", {DQ(8), GAP("Q-Padd8"), QW(4)}},
    {41, "TZ8609A-AI", {IW(8)}, nullptr, {}},
    {42, "TZ8609B-AI", {IW(8)}, "TZ8609B-AQ", {QW(8)}},
    {43, "TZ8609C-AI", {IW(16)}, nullptr, {}},
    {44, "TZ8609D-AI-TI", {IW(8), TI(8)}, nullptr, {}},
    {45, "TZ8609H-NI", {}, "TZ8609H-AQ", {QW(8)}},
    {46, "TZ8609K-TI", {TI(8)}, nullptr, {}},
    {47, "TZ8609P-TI", {TI(8)}, nullptr, {}},
    {48, "TZ8609Q-AI", {IW(32)}, nullptr, {}},
    {49, "TZ8609S-AI", {IW(16)}, "TZ8609S-AQ", {QW(8)}},
    // Type 53 names its output gap "QW-Padd8" where type 40 has "Q-Padd8".
    {53, "TZ8608B-DI-AI-TI", {DI(8), GAP("I-Padd8"), IW(6), TI(2)}, "TZ8608-DQ-AQ", {DQ(8), GAP("QW-Padd8"), QW(4)}},
    {54, "TZ8609TK-TI", {TI(8)}, "TZ8609TK-AQ", {QW(8)}},
    {55, "TZ8609TP-TI", {TI(8)}, "TZ8609TP-AQ", {QW(8)}},
    {62, "TZ8609E-AI-TI", {IW(8), TI(8)}, nullptr, {}},
    {63, "TZ8609F-AI-TI", {IW(16), TI(8)}, nullptr, {}},
    {70, "TZ8809TK-TI", {TI(8)}, "TZ8609TK-AQ", {QW(8)}},
    {71, "TZ8809TP-TI", {TI(8)}, "TZ8609TP-AQ", {QW(8)}},
};

// A linear search returns the first row with the code, or nullptr when there is none.
const base_row* find_base_row(uint8_t code)
{
    for (const base_row& r : base_rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// --- local expansion modules, by type code ----------------------------------

struct mext_row {
    uint8_t code;
    const char* in_name; // nullptr: no input record
    const char* in_gap;  // leading gap when the input count is odd; nullptr: never
    group in[2];
    const char* out_name;
    const char* out_gap;
    group out[1];
};

// A row with nullptr in_name or out_name leaves that direction's record empty. The %d in every
// name takes the slot number, counted from 1.
const mext_row mext_rows[] = {
    {17, "M%d-RK4703-DI", nullptr, {DI(16)}, "M%d-RK4703-DQ", nullptr, {DQ(16)}},
    {18, nullptr, nullptr, {}, "M%d-RK4706-DQ", nullptr, {DQ(32)}},
    {19, "M%d-RK4707-DI", nullptr, {DI(32)}, nullptr, nullptr, {}},
    {20, "M%d-RK4709A-AI", "M%d-RK4709A-AI-Padd", {IW(8)}, nullptr, nullptr, {}},
    {21, "M%d-RK4709B-AI", "M%d-RK4709B-AI-Padd", {IW(8)}, "M%d-RK4709B-AQ", "M%d-RK4709B-AQ-Padd", {QW(8)}},
    {22, "M%d-RK4709C-AI", "M%d-RK4709C-AI-Padd", {IW(16)}, nullptr, nullptr, {}},
    {23, "M%d-RK4709D-AI-TI", "M%d-RK4709D-AI-Padd", {IW(8), TI(8)}, nullptr, nullptr, {}},
    {24, nullptr, nullptr, {}, "M%d-RK4709H-AQ", "M%d-RK4709H-AQ-Padd", {QW(8)}},
    {25, "M%d-RK4709K-TI", "M%d-RK4709K-TI-Padd", {TI(8)}, nullptr, nullptr, {}},
    {26, "M%d-RK4709P-TI", "M%d-RK4709P-TI-Padd", {TI(8)}, nullptr, nullptr, {}},
    {27, "M%d-RK4709Q-AI", "M%d-RK4709Q-AI-Padd", {IW(32)}, nullptr, nullptr, {}},
    {28, "M%d-RK4709S-AI", nullptr, {IW(16)}, "M%d-RK4709S-AQ", "M%d-RK4709S-AQ-Padd", {QW(8)}},
    {29, "M%d-RK4709K16-TI", "M%d-RK4709K16-TI-Padd", {TI(16)}, nullptr, nullptr, {}},
    {30, "M%d-RK4709P16-TI", "M%d-RK4709P16-TI-Padd", {TI(16)}, nullptr, nullptr, {}},
};

const mext_row* find_mext_row(uint8_t code)
{
    for (const mext_row& r : mext_rows)
        if (r.code == code)
            return &r;
    return nullptr;
}

// One expansion record: the leading gap when the count of its direction is
// odd (so its words start on an even byte), then its groups; the count grows
// by the record's size.
template <size_t N>
void build_mext_record(esi_pdo_record& r, const char* name, const char* gap, const group (&groups)[N], int slot,
                       uint16_t index, uint32_t& count)
{
    // The record is cleared first, so a direction the module lacks ends up empty and leaves count
    // unchanged.
    r.clear();
    if (!name)
        return;
    r.name = esi_format_name(name, slot);
    // count is this direction's byte total over the base record and all earlier slots. Example:
    // with 5 input bytes so far, a slot-1 RK4709A input starts with the gap, its eight words begin
    // at byte 6, and count becomes 5 + 1 + 16 = 22. Rows with a nullptr gap never pad.
    if (gap && count % 2 == 1)
        r.add(index, 8, ESI_ENTRY_GAP, esi_format_name(gap, slot));
    for (const group& g : groups)
        add_group(r, index, g, slot);
    // The record's whole-byte size moves this direction's total on, so the next slot's gap
    // decision sees it.
    count += r.byte_size();
}

// --- model code and name format, by device type code --------------------------

struct model_code_row {
    uint8_t code;
    uint16_t model_code;
    const char* name_format;
};

// Looked up by device type. The model code forms the upper 16 bits of the product code, and the
// format prints the configuration CRC as four capital hexadecimal digits.
const model_code_row esi_model_code_table[] = {
    {35, 0x0912, "TZ8609K16-%04X"}, {36, 0x0913, "TZ8609P16-%04X"}, {37, 0x0301, "TZ8603-%04X"},
    {38, 0x0601, "TZ8606-%04X"},    {39, 0x0701, "TZ8607-%04X"},    {40, 0x0801, "TZ8608-%04X"},
    {41, 0x0901, "TZ8609A-%04X"},   {42, 0x0902, "TZ8609B-%04X"},   {43, 0x0903, "TZ8609C-%04X"},
    {44, 0x0904, "TZ8609D-%04X"},   {45, 0x0905, "TZ8609H-%04X"},   {46, 0x0906, "TZ8609K-%04X"},
    {47, 0x0907, "TZ8609P-%04X"},   {48, 0x0908, "TZ8609Q-%04X"},   {49, 0x0909, "TZ8609S-%04X"},
    {53, 0x0802, "TZ8608B-%04X"},   {54, 0x0911, "TZ8609TK-%04X"},  {55, 0x0910, "TZ8609TP-%04X"},
    {62, 0x0912, "TZ8609E-%04X"},   {63, 0x0913, "TZ8609F-%04X"},   {70, 0x0911, "TZ8809TK-%04X"},
    {71, 0x0910, "TZ8809TP-%04X"},
};
// Any type outside the table gets model code 0 and the "TZ8603-" name format.
constexpr model_code_row model_code_other = {0, 0, "TZ8603-%04X"};

} // namespace

std::string esi_format_name(const char* fmt, ...)
{
    char buf[128];
    va_list ap;
    va_start(ap, fmt);
    // vsnprintf returns the length it would have written. A longer result is cut to the 127 bytes
    // held in buf and then cut again to ESI_NAME_MAX at a character boundary.
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // A formatting error yields an empty name.
    if (n < 0)
        return {};
    const std::string_view s(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
    return std::string(utf8_cut(s, ESI_NAME_MAX));
}

void esi_pdo_record::add(uint16_t index, uint8_t bit_length, uint8_t kind, std::string entry_name)
{
    // Subindices number the entries 1, 2, 3 and so on in the order they are added to each record.
    // An entry and its info always sit at the same position in the two vectors.
    entries.push_back({index, static_cast<uint8_t>(entries.size() + 1), bit_length});
    entry_infos.push_back({std::move(entry_name), kind, 0});
}

uint32_t esi_pdo_record::byte_size() const
{
    uint32_t bits = 0;
    for (const esi_pdo_entry& e : entries)
        bits += e.bit_length;
    // Integer division drops a trailing part-byte: 32 bits give 4 bytes, while 12 bits would give
    // 1.
    return bits / 8;
}

int esi_rtu_channel_count(const device_config& cfg)
{
    const uint16_t n = cfg_profi_io(cfg).u16(PIO_RTU_COUNT);
    // The 16-bit count from the configuration is clamped to ESI_RTU_CHANNELS.
    return n > ESI_RTU_CHANNELS ? ESI_RTU_CHANNELS : n;
}

esi_byte_counts esi_build_base_pdos(const device_config& cfg, esi_model& m)
{
    const uint8_t code = cfg_profi_io(cfg).u8(PIO_DEVICE_TYPE);
    const base_row* row = find_base_row(code);
    esi_pdo_record& in = m.esi_base_in;
    esi_pdo_record& out = m.esi_base_out;
    in.clear();
    out.clear();
    if (row) {
        in.name = row->in_name;
        for (const group& g : row->in)
            add_group(in, ESI_BASE_IN_INDEX, g, 0);
        if (row->out_name) {
            out.name = row->out_name;
            for (const group& g : row->out)
                add_group(out, ESI_BASE_OUT_INDEX, g, 0);
        }
    }
    // The state entries close every input record, a "-NI" record and a type
    // outside the table included: 2 bytes.
    in.add(ESI_BASE_IN_INDEX, 1, ESI_ENTRY_DI, "TxPDO State");
    in.add(ESI_BASE_IN_INDEX, 1, ESI_ENTRY_DI, "TxPDO Toggle");
    in.add(ESI_BASE_IN_INDEX, 6, ESI_ENTRY_GAP, "TxPDO State Padd6");
    in.add(ESI_BASE_IN_INDEX, 8, ESI_ENTRY_GAP, esi_format_name("State-Padd%d", 8));
    // These sizes are the starting totals that esi_build_mext_pdos carries on, so the expansion
    // gaps depend on the base records. For type 37 the input holds 16 DI bits plus 16 state bits,
    // 4 bytes, and the output 2 bytes.
    return {out.byte_size(), in.byte_size()};
}

esi_byte_counts esi_build_mext_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c)
{
    const auto p = cfg_profi_io(cfg);
    for (int slot = 1; slot <= ESI_MEXT_SLOTS; ++slot) {
        esi_pdo_record& in = m.esi_mext_in[slot - 1];
        esi_pdo_record& out = m.esi_mext_out[slot - 1];
        in.clear();
        out.clear();
        // Slot s reads type byte s - 1. A zero or unknown code matches no row, so both records
        // stay empty and the totals do not change.
        const mext_row* row = find_mext_row(p.u8(PIO_MEXT_TYPES + slot - 1));
        if (!row)
            continue;
        const auto in_index = static_cast<uint16_t>(ESI_MEXT_IN_INDEX + slot - 1);
        const auto out_index = static_cast<uint16_t>(ESI_MEXT_OUT_INDEX + slot - 1);
        // Input and output keep separate totals, so padding in one direction never shifts the
        // other.
        build_mext_record(in, row->in_name, row->in_gap, row->in, slot, in_index, c.in);
        build_mext_record(out, row->out_name, row->out_gap, row->out, slot, out_index, c.out);
    }
    return c;
}

esi_product_id esi_make_product_code(const device_config& cfg)
{
    const auto p = cfg_profi_io(cfg);
    // The CRC covers every local type byte in slot order, then three bytes per RTU channel: the
    // function code, the low byte of the quantity and its high byte.
    std::vector<uint8_t> bytes;
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        bytes.push_back(p.u8(PIO_MEXT_TYPES + s));
    const int channels = esi_rtu_channel_count(cfg);
    for (int i = 0; i < channels; ++i) {
        const const_rtu_channel ch = cfg_rtu_channel(cfg, static_cast<size_t>(i));
        bytes.push_back(ch.function());
        bytes.push_back(static_cast<uint8_t>(ch.quantity()));
        bytes.push_back(static_cast<uint8_t>(ch.quantity() >> 8));
    }
    esi_product_id id;
    // Example: type 37 with a CRC of 0x1A2B gives the name "TZ8603-1A2B" and the product code
    // 0x03011A2B.
    id.esi_config_crc = crc16_modbus(bytes.data(), bytes.size());

    const uint8_t code = p.u8(PIO_DEVICE_TYPE);
    const model_code_row* row = &model_code_other;
    for (const model_code_row& r : esi_model_code_table)
        if (r.code == code)
            row = &r;
    char name[32];
    std::snprintf(name, sizeof name, row->name_format, static_cast<unsigned>(id.esi_config_crc));
    id.esi_model_name = name;
    // An unknown type has model code 0, so its product code is the CRC alone.
    id.esi_product_code = static_cast<uint32_t>(row->model_code) << 16 | id.esi_config_crc;
    return id;
}

namespace {

// `base` cut at a character boundary so that `suffix` fits behind it.
std::string with_suffix(std::string_view base, const std::string& suffix)
{
    // When the suffix alone reaches ESI_NAME_MAX, the base is cut to nothing and only the suffix
    // remains.
    const size_t room = suffix.size() < ESI_NAME_MAX ? ESI_NAME_MAX - suffix.size() : 0;
    return std::string(utf8_cut(base, room)) + suffix;
}

} // namespace

void esi_unique_entry_names(esi_pdo_record& r)
{
    std::unordered_set<std::string> used;
    used.reserve(r.entry_infos.size());
    for (size_t j = 0; j < r.entry_infos.size(); ++j) {
        esi_entry_info& info = r.entry_infos[j];
        // Gap entries are never renamed and never enter the set, so several gaps may share a name.
        // The first holder of any other name keeps it.
        if (info.kind == ESI_ENTRY_GAP || used.insert(info.name).second)
            continue;
        // A repeat first tries "-<subindex>": a second "I-0.0" at subindex 5 becomes "I-0.0-5",
        // and if that is taken, "I-0.0-5-2", then "-5-3" and so on. Each new name enters the set,
        // so later repeats avoid it too.
        const std::string first = std::string("-").append(std::to_string(r.entries[j].subindex));
        std::string name = with_suffix(info.name, first);
        for (int n = 2; !used.insert(name).second; ++n)
            name = with_suffix(info.name, first + "-" + std::to_string(n));
        info.name = std::move(name);
    }
}

esi_model esi_build_process_data(const device_config& cfg)
{
    esi_model m;
    // The builders run in this order because each one carries on the byte totals of those before
    // it. Names are made unique only once all records exist, and within each record separately.
    esi_byte_counts c = esi_build_base_pdos(cfg, m);
    c = esi_build_mext_pdos(cfg, m, c);
    c = esi_build_rtu_pdos(cfg, m, c);
    c = esi_build_status_pdos(cfg, m, c);
    c = esi_build_rtu_disable_pdo(cfg, m, c);
    m.counts = c;
    for (esi_pdo_record* r : {&m.esi_base_out, &m.esi_base_in, &m.esi_rtu_disable, &m.esi_mext_status, &m.esi_rtu_status})
        esi_unique_entry_names(*r);
    for (auto* records : {&m.esi_mext_out, &m.esi_mext_in})
        for (esi_pdo_record& r : *records)
            esi_unique_entry_names(r);
    for (auto* records : {&m.esi_rtu_out, &m.esi_rtu_in})
        for (esi_pdo_record& r : *records)
            esi_unique_entry_names(r);
    // The product code is computed from the configuration alone, not from the records built above.
    esi_product_id id = esi_make_product_code(cfg);
    m.esi_config_crc = id.esi_config_crc;
    m.esi_model_name = std::move(id.esi_model_name);
    m.esi_product_code = id.esi_product_code;
    return m;
}
