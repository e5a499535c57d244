/*
 * Builds gsdml_item values for the device's own module kinds. Kinds without an index are looked up
 * in one table; each row gives prefix, word, ident, direction, text family, attribute order, texts
 * and a length rule. gsdml_fixed_item turns that rule, plus a count read from the settings image,
 * into the data length. PID items are built from their loop index and poll items from their
 * direction. RTU channel items take their direction and length from the channel's function and its
 * port's mode. The write functions wrap these builders around gsdml_write_module_item.
 */
#include "export/gsdml/gsdml_modules.h"

#include <algorithm>

#include "config/device_config_layout.h"
#include "platform/text/text.h"

namespace {

// How a kind's data length follows from a count of the image.
enum class len { bits, x1, x2, x4, fixed, alarm };

// Which count of `profi_io_section` a kind's length is taken from (the two
// RTU kinds use the clamped channel count instead).
constexpr size_t RTU_COUNT_SOURCE = SIZE_MAX;

struct fixed_kind {
    gsdml_kind kind;
    const char* prefix;
    const char* word;
    uint32_t ident;
    bool output;
    len rule;
    // For len::fixed rows this holds the length itself, for example 4 for WH_MAX. For other rows
    // it is an offset into the profi I/O section, read as one byte.
    size_t count_field; // P-relative offset of the count, or the fixed length
    gsdml_text_family family;
    gsdml_attr_order order;
    const char* module_text;
    const char* submodule_text;
    // Null keeps the module text on the first Text line; when set, it replaces values[0] only.
    const char* id_text; // first Text line when it differs from the module text
};

using F = gsdml_text_family;
using O = gsdml_attr_order;
using K = gsdml_kind;

// Base channel, pulse, RTU-control, status and weighing kinds. The texts are
// the device's own, typos included ("Plus", "Staus", "data").
const fixed_kind kinds[] = {
    {K::di, "RK7300", "DI", 0x20, false, len::bits, PIO_DI_COUNT, F::P, O::T, "Digital Input Module", "Digital Input SubModule", nullptr},
    {K::do_, "RK7300", "DO", 0x21, true, len::bits, PIO_DO_COUNT, F::P, O::T, "Digital Output Module", "Digital Output SubModule", nullptr},
    {K::ai, "RK7300", "AI", 0x22, false, len::x2, PIO_AI_COUNT, F::P, O::U, "Analog Input Module", "Analog Input SubModule", nullptr},
    {K::ao, "RK7300", "AO", 0x23, true, len::x2, PIO_AO_COUNT, F::P, O::U, "Analog Output Module", "Analog Output SubModule", nullptr},
    {K::aq_in, "RK8800", "AQ_IN", 0x36, false, len::x2, PIO_AO_COUNT, F::P, O::U, "Analog Qin Module", "Analog Qin SubModule", nullptr},
    {K::ti, "RK7300", "TI", 0x24, false, len::x2, PIO_TI_COUNT, F::P, O::U, "Temperature Input Module", "Temperature Input SubModule", nullptr},
    {K::plus_stat, "RK7300", "PLUS_STAT", 0x26, false, len::bits, PIO_PULSE_COUNT, F::P, O::T, "Plus Status Module", "Plus Status SubModule", nullptr},
    {K::plus_cnnt, "RK7300", "PLUS_CNNT", 0x28, false, len::x4, PIO_PULSE_COUNT, F::P, O::U, "Plus Counter Module", "Plus Counter SubModule", nullptr},
    {K::plus_mode, "RK7300", "PLUS_MODE", 0x27, true, len::x2, PIO_PULSE_COUNT, F::P, O::U, "Plus Mode Module", "Plus Mode SubModule", nullptr},
    {K::moddis, "RK7300", "MODDIS", 0x2A, true, len::bits, RTU_COUNT_SOURCE, F::P, O::T, "Modbus Channel Disable Module", "Modbus Channel Disable SubModule", nullptr},
    {K::alarm, "RK7300", "ALARM", 0x1F, false, len::alarm, RTU_COUNT_SOURCE, F::P, O::T, "Alarm Data Module", "Alarm Data SubModule", nullptr},
    {K::nmext_stat, "RK7300", "NMEXT_STAT", 0x37, false, len::fixed, 1, F::S2, O::T, "Netext Status Module", "Netext Status SubModule", nullptr},
    {K::wh, "RK7300", "WH", 0x29, false, len::x4, PIO_WEIGH_COUNT, F::P, O::U, "Weighing Input Module", "Weighing Input SubModule", nullptr},
    {K::wh_samp, "RK7300", "WH_SAMP", 0x2B, false, len::x4, PIO_WEIGH_COUNT, F::S, O::U, "Weighing Sample Data Module", "Weighing Sample Data SubModule", nullptr},
    {K::wh_samp_w4, "RK7300", "WH_SAMP", 0x2B, false, len::fixed, 4, F::S, O::U, "Weighing Sample Data Module", "Weighing Sample Data SubModule", nullptr},
    {K::whin_max, "RK7300", "WHIN_MAX", 0x38, false, len::fixed, 4, F::S, O::U, "Weighing Last Max Data Module", "Weighing Last Max Data SubModule", "Weighing Last Max data Module"},
    {K::whin_min, "RK7300", "WHIN_MIN", 0x39, false, len::fixed, 4, F::S, O::U, "Weighing Last Min Data Module", "Weighing Last Min Data SubModule", "Weighing Last Min data Module"},
    {K::whin_rng, "RK7300", "WHIN_RNG", 0x3A, false, len::fixed, 4, F::S, O::U, "Weighing Last Range Data Module", "Weighing Last Range Data SubModule", "Weighing Last Range data Module"},
    {K::whin_steady, "RK7300", "WHIN_STEADY", 0x3B, false, len::fixed, 2, F::S, O::U, "Weighing Last Steady Range Data Module", "Weighing Last Steady Range Data SubModule", "Weighing Last Steady Range data Module"},
    {K::wh_mod, "RK7300", "WH_MOD", 0x2C, true, len::fixed, 2, F::S, O::U, "Weighing Mode Setting Module", "Weighing Mode Setting SubModule", nullptr},
    {K::wh_chnl, "RK7300", "WH_CHNL", 0x2D, true, len::fixed, 2, F::S, O::U, "Weighing Channel Setting Module", "Weighing Channel Setting SubModule", nullptr},
    {K::wh_max, "RK7300", "WH_MAX", 0x2E, true, len::fixed, 4, F::S, O::U, "Weighing Max Setting Module", "Weighing Max Setting SubModule", nullptr},
    {K::wh_min, "RK7300", "WH_MIN", 0x2F, true, len::fixed, 4, F::S, O::U, "Weighing Min Setting Module", "Weighing Min Setting SubModule", nullptr},
    {K::wh_rng, "RK7300", "WH_RNG", 0x30, true, len::fixed, 4, F::S, O::U, "Weighing Range Setting Module", "Weighing Range Setting SubModule", nullptr},
    {K::wh_zero, "RK7300", "WH_ZERO", 0x31, true, len::fixed, 1, F::S, O::U, "Weighing Zero Module", "Weighing Zero SubModule", nullptr},
    {K::wh_stable_rng, "RK7300", "WH_STABLE_RNG", 0x32, true, len::fixed, 2, F::S, O::U, "Weighing Steady Range Module", "Weighing Steady Range SubModule", nullptr},
    {K::wh_stable, "RK7300", "WH_STABLE", 0x33, false, len::x1, PIO_WEIGH_COUNT, F::S2, O::U, "Weighing Steady Staus Module", "Weighing Steady Staus SubModule", nullptr},
};

// Rounds a bit count up to whole bytes: 8 bits give 1, 10 bits give 1 + 1 = 2, and 0 gives 0.
uint32_t bytes_of_bits(uint32_t n)
{
    return (n >> 3) + ((n & 7) != 0 ? 1 : 0);
}

const fixed_kind& row(gsdml_kind k)
{
    // Linear search for the row of that kind; each gsdml_kind value has exactly one row in kinds.
    return *std::find_if(std::begin(kinds), std::end(kinds), [k](const fixed_kind& r) { return r.kind == k; });
}

// Direction and length rule of an RTU channel by its function index, for a
// port in "RTU/Slave" mode (the controller writes what the device reads) and
// for every other mode.
struct rtu_function_rule {
    // Direction when the port is in RTU slave mode; every other mode uses the opposite direction.
    bool slave_output;
    bool bits;     // ceil(N/8), else 2 N
    bool one_byte; // write one coil: 1 byte whatever N
};
// Indexed by the channel's function 0..7; any higher value takes rtu_rule_unknown.
constexpr rtu_function_rule rtu_rules[8] = {
    {true, true, false},   // 0 read coils
    {true, true, false},   // 1 read inputs
    {true, false, false},  // 2 read holding registers
    {true, false, false},  // 3 read input registers
    {false, false, true},  // 4 write one coil
    {false, false, false}, // 5 write one register (2 N, as the device counts it)
    {false, true, false},  // 6 write coils
    {false, false, false}, // 7 write registers
};
// An unknown function is sized like registers at 2 N bytes. It is an output in slave mode and an
// input otherwise.
constexpr rtu_function_rule rtu_rule_unknown = {true, false, false};
constexpr uint8_t MODE_RTU_SLAVE = 1;

// The two items of a PID loop: output, family P, order U, the loop index in
// the kind word and the ident, the loop number (index + 1) in the texts.
gsdml_item pid_item(int i, const char* kind_format, uint32_t ident_base, uint32_t length, const char* module_format,
                    const char* submodule_format)
{
    gsdml_item item;
    item.prefix = "RK8800";
    // Example: i = 2 with the SV arguments gives kind "SV_Kp_Ki_KD_2", ident 0x40 + 2 = 0x42, and
    // texts naming PID 3.
    item.kind = c_format(kind_format, i);
    item.ident = ident_base + static_cast<uint32_t>(i);
    item.output = true;
    item.length = length;
    item.order = O::U;
    gsdml_set_texts(item, c_format(module_format, i + 1), c_format(submodule_format, i + 1));
    return item;
}

} // namespace

unsigned gsdml_rtu_count(const device_config& c)
{
    // The image stores the count in 16 bits. The clamp keeps per-channel indexing within the
    // RTU_CHANNEL_MAX records.
    return std::min<unsigned>(cfg_profi_io(c).u16(PIO_RTU_COUNT), RTU_CHANNEL_MAX);
}

gsdml_item gsdml_fixed_item(gsdml_kind kind, const device_config& c)
{
    const fixed_kind& r = row(kind);
    const auto pio = cfg_profi_io(c);
    // len::fixed rows read no count, because their count_field is the length. Other rows read one
    // byte at that offset.
    const uint32_t count = r.count_field == RTU_COUNT_SOURCE ? gsdml_rtu_count(c)
                           : r.rule == len::fixed        ? 0
                                                         : pio.u8(r.count_field);
    gsdml_item item;
    item.prefix = r.prefix;
    item.kind = r.word;
    item.family = r.family;
    item.ident = r.ident;
    item.output = r.output;
    item.order = r.order;
    switch (r.rule) {
    case len::bits: item.length = bytes_of_bits(count); break;
    case len::x1: item.length = count; break;
    case len::x2: item.length = 2 * count; break;
    case len::x4: item.length = 4 * count; break;
    case len::fixed: item.length = static_cast<uint32_t>(r.count_field); break;
    // Alarm data is one bit per RTU channel, rounded up, plus two more bytes: 12 channels give 2 +
    // 2 = 4.
    case len::alarm: item.length = bytes_of_bits(count) + 2; break;
    }
    gsdml_set_texts(item, r.module_text, r.submodule_text);
    if (r.id_text)
        item.values[0] = r.id_text;
    return item;
}

int gsdml_write_module(gsdml_room body, gsdml_room text, int* text_bytes, gsdml_kind kind, const device_config& c)
{
    return gsdml_write_module_item(body, text, text_bytes, gsdml_fixed_item(kind, c));
}

gsdml_item gsdml_pid_sv_item(int i)
{
    // The SV item carries 16 output bytes with idents counting up from 0x40. The mode item below
    // carries 4 bytes from 0x50.
    return pid_item(i, "SV_Kp_Ki_KD_%d", 0x40, 16, "PID %d Sv Kp Ki Kd Control Information",
                    "PID %d Sv Kp Ki Kd Control Sub Information");
}

gsdml_item gsdml_pid_mode_item(int i)
{
    return pid_item(i, "Mode_SCH_QCH_%d", 0x50, 4, "PID %d Mode,Sampling-CH,Output-CH,ctronl Information",
                    "PID %d Mode,Sampling-CH,Output-CH,ctronl Sub Information");
}

gsdml_item gsdml_rtu_poll_item(int direction, uint32_t bytes)
{
    gsdml_item item;
    item.family = F::M;
    // Direction 0 gives number 1 and ident 1000; direction 1 gives number 2 and ident 1001. The
    // number feeds the M-family TextIds.
    item.number = direction + 1;
    item.ident = 1000 + static_cast<uint32_t>(direction);
    item.output = direction == 1;
    item.length = bytes;
    item.order = O::T;
    const std::string text = direction == 1 ? "Modbus/RTU Poll Output" : "Modbus/RTU Poll Input";
    const std::string addressed = text + " addr=0/reg=0";
    // The addressed form goes on the two Name lines (indices 1 and 4) and the data line (6); the
    // other four lines carry the plain text.
    item.values = {text, addressed, text, text, addressed, text, addressed};
    return item;
}

gsdml_rtu_data gsdml_rtu_channel_data(const device_config& c, const_rtu_channel ch)
{
    // Port index 1 reads COM2's mode; any other index reads COM1's.
    const uint8_t mode = ch.port() == 1 ? cfg_com2(c).mode() : cfg_com1(c).mode();
    const rtu_function_rule& r = ch.function() < 8 ? rtu_rules[ch.function()] : rtu_rule_unknown;
    const uint32_t n = ch.quantity();
    gsdml_rtu_data d;
    // Example: function 3 with N = 5 on a port not in slave mode is an input of 2 × 5 = 10 bytes.
    // Function 0 with N = 10 in slave mode is an output of 2 bytes.
    d.output = mode == MODE_RTU_SLAVE ? r.slave_output : !r.slave_output;
    // Write-one-coil is always 1 byte. Other coil functions round N bits up to bytes and register
    // functions take 2 bytes each, so N = 0 yields 0.
    d.length = r.one_byte ? 1 : r.bits ? bytes_of_bits(n) : 2 * n;
    return d;
}

gsdml_item gsdml_rtu_channel_item(const device_config& c, const_rtu_channel ch, int index)
{
    const gsdml_rtu_data d = gsdml_rtu_channel_data(c, ch);
    gsdml_item item;
    item.family = F::M;
    item.number = index + 1;
    // Number and ident follow the index as with poll items: index 0 gives number 1 and ident 1000.
    item.ident = 1000 + static_cast<uint32_t>(index);
    item.output = d.output;
    item.length = d.length;
    item.order = O::T;
    const std::string name(ch.name());
    // port() is zero-based, so port 1, station 3 and address 100 give " COM2/addr=3/reg=100".
    const std::string where = c_format(" COM%d/addr=%d/reg=%d", ch.port() + 1, ch.station(), ch.address());
    // The location is appended on the two Name lines, and the data line gets " data" before it;
    // the other four lines carry the bare channel name.
    item.values = {name, name + where, name, name, name + where, name, name + " data" + where};
    return item;
}

bool gsdml_length_ok(uint32_t length)
{
    // Excludes an empty data item and caps the length at what 16 bits hold.
    return length >= 1 && length <= 65535;
}

int gsdml_write_module_rtu_channel(gsdml_room body, gsdml_room text, int* text_bytes, const device_config& c,
                                   int index)
{
    *text_bytes = 0;
    // text_bytes is zeroed first, so every -1 path leaves it at zero. Body room and the index
    // range are checked before any channel record is read.
    if (body.left < 2000 || index < 0 || index >= static_cast<int>(RTU_CHANNEL_MAX))
        return -1;
    const gsdml_item item = gsdml_rtu_channel_item(c, cfg_rtu_channel(c, static_cast<size_t>(index)), index);
    // A zero length, as from a read with quantity 0, produces no item.
    if (!gsdml_length_ok(item.length))
        return -1;
    return gsdml_write_module_item(body, text, text_bytes, item);
}
