/*
 * Turns the channel counts of an expansion module into the GSDML module items that describe it.
 * Two lookup tables give the counts for each module type, one keyed by local expansion type code
 * and one by network module type. Two kind tables list the item kinds each module can carry.
 * items_of walks a kind table in order, takes the count of each kind's group, skips kinds whose
 * count is zero, and sets the item's ident, length and texts. The writers format every item of one
 * module into a body string and a text string and hand both to gsdml_put_fragment as one piece.
 */
#include "export/gsdml/gsdml_expansion.h"

#include <string>

#include "platform/text/text.h"

namespace {

using F = gsdml_text_family;
using O = gsdml_attr_order;

// Which count a kind takes its length from.
enum group { g_di, g_do, g_ai, g_ti, g_ao, g_counter, g_weighing };
// How a kind's byte length follows from its count: bits packs eight channels into a byte, x1 to x8
// give that many bytes per channel, and fixed ignores the count and uses the kind's fixed field.
enum class len { bits, x1, x2, x4, x8, fixed };

// One row of a kind table. items_of copies word, output, family and order straight into the item
// and derives the ident, length and texts from the rest.
struct expansion_kind {
    const char* word;
    // Added to the module's ident base, so the items of one module share a block of 256 idents.
    // Table order, not this offset, sets the order of the items.
    uint32_t ident_offset;
    bool output;
    // The group whose count both decides whether the kind appears and feeds length_of.
    group source;
    len rule;
    // Read only when rule is len::fixed.
    uint32_t fixed;
    F family;
    O order;
    const char* module_text; // after "M<m> <model> " or "N<n> <name> "
    // nullptr makes the submodule text repeat module_text.
    const char* submodule_text;
};

// Local expansion items: AI, TI and AO carry the module text on all seven lines.
const expansion_kind mext_kinds[] = {
    {"DI", 0, false, g_di, len::bits, 0, F::P, O::T, "Digital Input Module", "Digital Input SubModule"},
    {"DO", 1, true, g_do, len::bits, 0, F::P, O::T, "Digital Output Module", "Digital Output SubModule"},
    {"AI", 2, false, g_ai, len::x2, 0, F::P, O::T, "Analog Input Module", "Analog Input Module"},
    {"TI", 4, false, g_ti, len::x2, 0, F::P, O::T, "Temperature Input Module", "Temperature Input Module"},
    {"AO", 3, true, g_ao, len::x2, 0, F::P, O::T, "Analog Output Module", "Analog Output Module"},
};

// Network module items, one text on all seven lines. The counter mode item has
// 8 bytes per counter.
const expansion_kind netx_kinds[] = {
    {"DI", 0x00, false, g_di, len::bits, 0, F::P, O::T, "Digital input", nullptr},
    {"DO", 0x01, true, g_do, len::bits, 0, F::P, O::T, "Digital output", nullptr},
    {"AI", 0x02, false, g_ai, len::x2, 0, F::P, O::T, "Analog input", nullptr},
    {"TI", 0x04, false, g_ti, len::x2, 0, F::P, O::T, "Temperature Input", nullptr},
    {"AO", 0x03, true, g_ao, len::x2, 0, F::P, O::T, "Analog Output", nullptr},
    {"PLUS_STAT", 0x06, false, g_counter, len::bits, 0, F::P, O::T, "Plus Status", nullptr},
    {"PLUS_CNNT", 0x08, false, g_counter, len::x4, 0, F::P, O::U, "Plus Counter", nullptr},
    {"PLUS_MODE", 0x07, true, g_counter, len::x8, 0, F::P, O::U, "Plus Mode", nullptr},
    {"WH", 0x09, false, g_weighing, len::x4, 0, F::P, O::U, "Weighing Input", nullptr},
    {"WH_SAMP", 0x0B, false, g_weighing, len::x4, 0, F::S, O::U, "Weighing Sample Data", nullptr},
    {"WH_MOD", 0x0C, true, g_weighing, len::fixed, 2, F::S, O::U, "Weighing Mode Setting", nullptr},
    {"WH_CHNL", 0x0D, true, g_weighing, len::fixed, 2, F::S, O::U, "Weighing Channel Setting", nullptr},
    {"WH_MAX", 0x0E, true, g_weighing, len::fixed, 4, F::S, O::U, "Weighing Maximum Setting", nullptr},
    {"WH_MIN", 0x0F, true, g_weighing, len::fixed, 4, F::S, O::U, "Weighing Minimum Setting", nullptr},
    {"WH_RNG", 0x10, true, g_weighing, len::fixed, 4, F::S, O::U, "Weighing Range Setting", nullptr},
    {"WH_ZERO", 0x11, true, g_weighing, len::fixed, 1, F::S, O::U, "Weighing Zero", nullptr},
    {"WH_STABLE_RNG", 0x12, true, g_weighing, len::fixed, 2, F::S, O::U, "Weighing Steady Range", nullptr},
    {"WH_STABLE", 0x13, false, g_weighing, len::x1, 0, F::S2, O::U, "Weighing Steady Staus", nullptr},
};

// Local expansion type code -> model and channels (DI, DO, AI, TI, AO).
const mext_io_row mext_rows[31] = {
    {nullptr, {}},
    {"RK4100", {20, 20, 0, 0, 0}},   {"RK4102", {16, 8, 0, 0, 0}},    {"RK4103", {24, 0, 0, 0, 0}},
    {"RK4106", {0, 20, 0, 0, 0}},    {"RK4109A", {0, 0, 8, 0, 0}},    {"RK4109B", {0, 0, 8, 0, 8}},
    {"RK4109C", {0, 0, 16, 0, 0}},   {"RK4109D", {0, 0, 8, 8, 0}},    {"RK4109G", {0, 0, 0, 16, 0}},
    {"RK4109K", {0, 0, 0, 8, 0}},    {"RK4109W", {0, 0, 0, 0, 0}},    {"RK4109P", {0, 0, 0, 8, 0}},
    {"RK4109E", {0, 0, 6, 2, 8}},    {"RK4109F", {0, 0, 0, 8, 0}},    {"RK4109H", {0, 0, 0, 0, 8}},
    {"RK4109I", {0, 0, 0, 0, 4}},    {"RK4703", {16, 16, 0, 0, 0}},   {"RK4706", {0, 32, 0, 0, 0}},
    {"RK4707", {32, 0, 0, 0, 0}},    {"RK4709A", {0, 0, 8, 0, 0}},    {"RK4709B", {0, 0, 8, 0, 8}},
    {"RK4709C", {0, 0, 16, 0, 0}},   {"RK4709D", {0, 0, 8, 8, 0}},    {"RK4709H", {0, 0, 0, 0, 8}},
    {"RK4709K", {0, 0, 0, 8, 0}},    {"RK4709P", {0, 0, 0, 8, 0}},    {"RK4709Q", {0, 0, 32, 0, 0}},
    {"RK4709S", {0, 0, 16, 0, 8}},   {"RK4709K16", {0, 0, 0, 16, 0}}, {"RK4709P16", {0, 0, 0, 16, 0}},
};

// Network module type -> channels (DI, DO, AI, TI, AO, counters, weighing).
// These are the export's own counts; where the device-type table of the page
// shows other channels for the same model (RK7304D, RK7310F, RK7309W4) the
// module items follow these.
struct netx_row {
    // netx_io_counts refuses a row whose present flag is false, even though its counts are zero.
    bool present;
    gsdml_io_counts counts;
};
// Indexed directly by the network module type; rows 0 and 57 to 61 are absent.
const netx_row netx_rows[64] = {
    {false, {}},
    {true, {16, 14, 4, 0, 0, 0, 0}},  // 1 RK7304
    {true, {35, 0, 0, 0, 0, 0, 0}},   // 2 RK7307
    {true, {0, 32, 0, 0, 0, 0, 0}},   // 3 RK7306PNP/RK7306NPN/RK7306R
    {true, {8, 8, 8, 0, 4, 0, 0}},    // 4 RK7308
    {true, {8, 8, 0, 8, 4, 0, 0}},    // 5 RK7308A
    {true, {8, 8, 6, 2, 4, 0, 0}},    // 6 RK7308B
    {true, {0, 0, 8, 0, 0, 0, 0}},    // 7 PW7309A/RK7309A
    {true, {0, 0, 8, 0, 8, 0, 0}},    // 8 PW7309B/RK7309B
    {true, {0, 0, 16, 0, 0, 0, 0}},   // 9 PW7309C/RK7309C
    {true, {0, 0, 8, 8, 0, 0, 0}},    // 10 PW7309D/RK7309D
    {true, {0, 0, 6, 2, 8, 0, 0}},    // 11 PW7309E/RK7309E
    {true, {0, 0, 0, 8, 0, 0, 0}},    // 12 PW7309F/RK7309F
    {true, {0, 0, 0, 16, 0, 0, 0}},   // 13 PW7309G/RK7309G
    {true, {0, 0, 0, 0, 8, 0, 0}},    // 14 PW7309H/RK7309H
    {true, {0, 0, 0, 0, 4, 0, 0}},    // 15 RK7309I
    {true, {0, 0, 0, 8, 0, 0, 0}},    // 16 PW7309K
    {true, {16, 14, 4, 0, 0, 2, 0}},  // 17 RK7305A
    {true, {16, 14, 2, 2, 0, 2, 0}},  // 18 RK7305B
    {true, {16, 14, 0, 0, 4, 2, 0}},  // 19 RK7305C
    {true, {16, 14, 2, 0, 2, 2, 0}},  // 20 RK7305D
    {true, {0, 0, 0, 0, 0, 0, 8}},    // 21 PW7309W
    {true, {8, 8, 0, 0, 0, 0, 0}},    // 22 RK7302
    {true, {0, 0, 0, 8, 0, 0, 0}},    // 23 PW7309P
    {true, {0, 0, 0, 16, 0, 0, 0}},   // 24 PW7309K16
    {true, {0, 0, 0, 16, 0, 0, 0}},   // 25 PW7309P16
    {true, {16, 16, 0, 0, 0, 0, 0}},  // 26 RK7303
    {true, {0, 0, 0, 0, 0, 8, 0}},    // 27 PW7309CT
    {true, {16, 12, 6, 0, 0, 0, 0}},  // 28 RK7310A
    {true, {16, 12, 0, 0, 6, 0, 0}},  // 29 RK7310B
    {true, {16, 12, 4, 0, 2, 0, 0}},  // 30 RK7310C
    {true, {16, 12, 2, 0, 4, 0, 0}},  // 31 RK7310D
    {true, {16, 12, 2, 2, 2, 0, 0}},  // 32 RK7310E
    {true, {16, 12, 2, 0, 2, 0, 0}},  // 33 RK7310F
    {true, {0, 0, 4, 2, 8, 0, 0}},    // 34 PW7309L
    {true, {0, 0, 0, 16, 0, 0, 0}},   // 35 RK8609K16
    {true, {0, 0, 0, 16, 0, 0, 0}},   // 36 RK8609P16
    {true, {16, 16, 0, 0, 0, 0, 0}},  // 37 RK8603
    {true, {0, 32, 0, 0, 0, 0, 0}},   // 38 RK8606
    {true, {32, 0, 0, 0, 0, 0, 0}},   // 39 RK8607
    {true, {8, 8, 8, 0, 4, 0, 0}},    // 40 RK8608
    {true, {0, 0, 8, 0, 0, 0, 0}},    // 41 RK8609A
    {true, {0, 0, 8, 0, 8, 0, 0}},    // 42 RK8609B
    {true, {0, 0, 16, 0, 0, 0, 0}},   // 43 RK8609C
    {true, {0, 0, 8, 8, 0, 0, 0}},    // 44 RK8609D
    {true, {0, 0, 0, 0, 8, 0, 0}},    // 45 RK8609H
    {true, {0, 0, 0, 8, 0, 0, 0}},    // 46 RK8609K
    {true, {0, 0, 0, 8, 0, 0, 0}},    // 47 RK8609P
    {true, {0, 0, 32, 0, 0, 0, 0}},   // 48 RK8609Q
    {true, {0, 0, 16, 0, 8, 0, 0}},   // 49 RK8609S
    {true, {16, 14, 2, 2, 0, 0, 0}},  // 50 RK7304B
    {true, {16, 14, 0, 0, 4, 0, 0}},  // 51 RK7304C
    {true, {14, 14, 2, 0, 2, 0, 0}},  // 52 RK7304D
    {true, {8, 8, 6, 2, 4, 0, 0}},    // 53 RK8608B
    {true, {0, 0, 0, 8, 8, 0, 0}},    // 54 RK8609TK
    {true, {0, 0, 0, 8, 8, 0, 0}},    // 55 RK8609TP
    {true, {0, 0, 0, 0, 0, 0, 4}},    // 56 RK7309W4
    {false, {}},                      // 57 NULL
    {false, {}},                      // 58 NULL
    {false, {}},                      // 59 RK9103
    {false, {}},                      // 60 RK9106
    {false, {}},                      // 61 RK9107
    {true, {0, 0, 8, 8, 0, 0, 0}},    // 62 RK8609E
    {true, {0, 0, 16, 8, 0, 0, 0}},   // 63 RK8609F
};

// Relies on the enumerators of group being 0..6 in the same order as the fields listed here, so a
// new group needs both changed together.
uint32_t count_of(const gsdml_io_counts& c, group g)
{
    const uint8_t v[] = {c.di, c.do_, c.ai, c.ti, c.ao, c.counter, c.weighing};
    return v[g];
}

// Example: 14 DI channels under bits give 14 >> 3 = 1, plus 1 for the remaining 6, so 2 bytes. 8
// AI channels under x2 give 16 bytes. WH_MOD is 2 bytes whatever the weighing count.
uint32_t length_of(const expansion_kind& k, uint32_t n)
{
    switch (k.rule) {
    case len::bits: return (n >> 3) + ((n & 7) != 0 ? 1 : 0);
    case len::x1: return n;
    case len::x2: return 2 * n;
    case len::x4: return 4 * n;
    case len::x8: return 8 * n;
    case len::fixed: return k.fixed;
    }
    // Reached only for a rule value outside the enum.
    return 0;
}

// N is deduced from the array, so the same walk serves both kind tables.
template <size_t N>
std::vector<gsdml_item> items_of(const expansion_kind (&kinds)[N], const gsdml_io_counts& counts,
                                 const std::string& prefix, uint32_t ident_base, const std::string& text_lead)
{
    std::vector<gsdml_item> items;
    for (const expansion_kind& k : kinds) {
        const uint32_t n = count_of(counts, k.source);
        // A zero count drops every kind of its group: a network module with no weighing channels
        // gets none of the ten weighing items.
        if (n == 0)
            continue;
        gsdml_item item;
        item.prefix = prefix;
        item.kind = k.word;
        item.family = k.family;
        // Example: local slot s = 1 has base 0x520 + 256 = 0x620, so its AI item gets 0x622 and
        // its AO item 0x623.
        item.ident = ident_base + k.ident_offset;
        item.output = k.output;
        // Example: a network module with 2 counters gets PLUS_STAT at 1 byte, PLUS_CNNT at 8 bytes
        // and PLUS_MODE at 16 bytes.
        item.length = length_of(k, n);
        item.order = k.order;
        // Both texts start with the lead, so every text line of a module names its slot or entry
        // number and its model or name.
        gsdml_set_texts(item, text_lead + k.module_text, text_lead + (k.submodule_text ? k.submodule_text : k.module_text));
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace

const mext_io_row* mext_io_counts(unsigned code)
{
    // Index 0 holds a null row, and the range test keeps code 0 from returning it.
    return code >= 1 && code <= 30 ? &mext_rows[code] : nullptr;
}

bool netx_io_counts(unsigned type, gsdml_io_counts* counts)
{
    // type >= 64 keeps the index inside the table, and present rejects the gaps.
    if (type >= 64 || !netx_rows[type].present)
        return false;
    *counts = netx_rows[type].counts;
    return true;
}

std::vector<gsdml_item> gsdml_mext_items(int s, const gsdml_io_counts& counts, std::string_view model)
{
    // The numbers in the prefix and in the text lead are 1-based, so slot 0 is written as M1.
    const int m = s + 1;
    // Each slot owns 256 idents counted from 0x520; for example, slot 2 starts at 0x720.
    return items_of(mext_kinds, counts, c_format("RK7300_MEXT%d", m), 0x520 + 256u * static_cast<uint32_t>(s),
                    c_format("M%d ", m) + std::string(model) + " ");
}

std::vector<gsdml_item> gsdml_netx_items(int n, const gsdml_io_counts& counts, std::string_view name)
{
    const int number = n + 1;
    // Network entries start at 0x1020 and are also 256 apart: entry 0 gives PLUS_MODE 0x1027 and
    // entry 1 gives it 0x1127.
    return items_of(netx_kinds, counts, c_format("NNMEXT%d", number), 0x1020 + 256u * static_cast<uint32_t>(n),
                    c_format("N%d ", number) + std::string(name) + " ");
}

int gsdml_write_items(gsdml_room body, gsdml_room text, int* text_bytes, const std::vector<gsdml_item>& items)
{
    // All items are formatted in memory first, so gsdml_put_fragment sees the module whole and can
    // place all of it or none of it.
    std::string b, t;
    for (const gsdml_item& item : items)
        gsdml_format_module_item(item, b, t);
    return gsdml_put_fragment(body, text, text_bytes, b, t);
}

int gsdml_write_mext_items(gsdml_room body, gsdml_room text, int* text_bytes, int s, const gsdml_io_counts& counts,
                           std::string_view model)
{
    return gsdml_write_items(body, text, text_bytes, gsdml_mext_items(s, counts, model));
}

int gsdml_write_expansion_slot(gsdml_room body, gsdml_room text, int* text_bytes, int s, uint8_t code)
{
    *text_bytes = 0;
    // text_bytes is zeroed first, so an unknown code leaves a text count of 0 alongside the return
    // value of 0.
    const mext_io_row* row = mext_io_counts(code);
    if (!row)
        return 0;
    // row->model becomes the model word in each item text.
    return gsdml_write_mext_items(body, text, text_bytes, s, row->counts, row->model);
}

int gsdml_write_netx_items(gsdml_room body, gsdml_room text, int* text_bytes, const_net_module_entry entry, int n,
                           const gsdml_io_counts& counts)
{
    return gsdml_write_items(body, text, text_bytes, gsdml_netx_items(n, counts, entry.name()));
}

int gsdml_write_network_module(gsdml_room body, gsdml_room text, int* text_bytes, const_net_module_entry entry, int n)
{
    *text_bytes = 0;
    gsdml_io_counts counts;
    // A type without a present row writes nothing, and the entry's name is read only when counts
    // exist.
    if (!netx_io_counts(entry.type(), &counts))
        return 0;
    return gsdml_write_netx_items(body, text, text_bytes, entry, n, counts);
}
