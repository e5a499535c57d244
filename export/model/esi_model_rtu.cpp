// The RTU channel records, the two status records and the disable record of
// the process-data model, and the RTU routines of the GSDML export.
#include <string>

#include "export/model/esi_model.h"
#include "export/xml/xml_text.h"
#include "config/config_records.h"
#include "config/config_workspace.h"

namespace {

constexpr uint8_t MODE_RTU_MASTER = 0, MODE_RTU_SLAVE = 1, MODE_PN_POLLING = 4;

bool is_read_function(uint8_t fn) { return fn <= 3; }
bool is_write_function(uint8_t fn) { return fn >= 4 && fn <= 7; }
// Function indexes 0, 1, 4 and 6 move bits; 2, 3, 5 and 7 move 16-bit words.
bool is_bit_function(uint8_t fn) { return fn == 0 || fn == 1 || fn == 4 || fn == 6; }
bool is_word_function(uint8_t fn) { return fn == 2 || fn == 3 || fn == 5 || fn == 7; }

// The model takes a channel's port mode from COM2 for port index 1 and from
// COM1 for every other index (COM3 included).
uint8_t model_port_mode(const device_config& cfg, const const_rtu_channel& ch)
{
    return ch.port() == 1 ? cfg_com2(cfg).mode() : cfg_com1(cfg).mode();
}

// A slave port turns the direction round: what it reads, the master writes.
esi_direction channel_direction(uint8_t mode, uint8_t fn)
{
    const bool reads = is_read_function(fn);
    if (mode == MODE_RTU_SLAVE)
        return reads ? esi_direction::output : esi_direction::input;
    return reads ? esi_direction::input : esi_direction::output;
}

// The channel's name as the description shows it: the EEPROM image carries
// the same bytes, so control characters and broken UTF-8 become '?' here.
std::string channel_name(const const_rtu_channel& ch) { return xml_clean_text(utf8_cut(ch.name(), RTU_NAME_SIZE - 1)); }

// The names of one direction's RTU entries.
struct rtu_names {
    const char* bit;
    const char* word;
    const char* byte_gap;
    const char* even_gap;
    uint8_t bit_kind;
    uint8_t word_kind;
};
const rtu_names rtu_in_names = {"RTU-%s-I-R%d", "RTU-%s-IW-R%d", "RTU-%s-I-Padd%d", "RTU-%s-I-HPadd%d",
                                ESI_ENTRY_DI, ESI_ENTRY_AI};
const rtu_names rtu_out_names = {"RTU-%s-Q-R%d", "RTU-%s-QW-R%d", "RTU-%s-Q-Padd%d", "RTU-%s-Q-HPadd%d",
                                 ESI_ENTRY_DQ, ESI_ENTRY_AQ};

// `count` one-bit entries named by `name_of(k)`, then, when they end inside a
// byte, a gap named `gap_name` up to the byte's end; returns the bytes.
template <class NameOf>
uint32_t add_bits_to_byte(esi_pdo_record& r, uint16_t index, uint8_t kind, int count, NameOf name_of,
                          const std::string& gap_name)
{
    for (int k = 0; k < count; ++k)
        r.add(index, 1, kind, name_of(k));
    if (count % 8 != 0)
        r.add(index, static_cast<uint8_t>(8 - count % 8), ESI_ENTRY_GAP, gap_name);
    return static_cast<uint32_t>((count + 7) / 8);
}

} // namespace

int rtu_next_is_word_channel(const device_config& cfg, int channel, int channel_count, esi_direction dir)
{
    if (channel_count > ESI_RTU_CHANNELS)
        channel_count = ESI_RTU_CHANNELS;
    for (int j = channel + 1; j < channel_count; ++j) {
        if (j < 0)
            continue;
        const const_rtu_channel ch = cfg_rtu_channel(cfg, static_cast<size_t>(j));
        const uint8_t mode = model_port_mode(cfg, ch);
        const uint8_t fn = ch.function();
        // Only master and slave ports count here, unlike the direction rule.
        bool counts;
        if (dir == esi_direction::input)
            counts = (mode == MODE_RTU_MASTER && is_read_function(fn)) || (mode == MODE_RTU_SLAVE && is_write_function(fn));
        else
            counts = (mode == MODE_RTU_MASTER && is_write_function(fn)) || (mode == MODE_RTU_SLAVE && is_read_function(fn));
        if (counts)
            return is_bit_function(fn) ? -1 : 1;
    }
    return 1;
}

esi_byte_counts esi_build_rtu_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c)
{
    // Records past the channel count stay empty even in a reused model.
    for (int i = 0; i < ESI_RTU_CHANNELS; ++i) {
        m.esi_rtu_in[i].clear();
        m.esi_rtu_out[i].clear();
    }
    const int channels = esi_rtu_channel_count(cfg);
    for (int i = 0; i < channels; ++i) {
        const const_rtu_channel ch = cfg_rtu_channel(cfg, static_cast<size_t>(i));
        const uint8_t fn = ch.function();
        if (!is_bit_function(fn) && !is_word_function(fn))
            continue;
        const esi_direction dir = channel_direction(model_port_mode(cfg, ch), fn);
        const bool in = dir == esi_direction::input;
        esi_pdo_record& r = in ? m.esi_rtu_in[i] : m.esi_rtu_out[i];
        uint32_t& count = in ? c.in : c.out;
        const rtu_names& nm = in ? rtu_in_names : rtu_out_names;
        const auto index = static_cast<uint16_t>((in ? ESI_RTU_IN_INDEX : ESI_RTU_OUT_INDEX) + i);
        const std::string name = channel_name(ch);
        const int addr = ch.address();
        const int n = ch.quantity() > ESI_RTU_REGISTERS_MAX ? ESI_RTU_REGISTERS_MAX : ch.quantity();
        r.name = esi_format_name("CH%d-%s", i + 1, name.c_str());

        // The single writes (4 and 5) move one value whatever the count says.
        const int values = (fn == 4 || fn == 5) ? 1 : n;
        uint32_t bytes;
        if (is_bit_function(fn)) {
            // A single coil write is one bit and a 7-bit gap.
            bytes = add_bits_to_byte(
                r, index, nm.bit_kind, values,
                [&](int k) { return esi_format_name(nm.bit, name.c_str(), addr + k); },
                esi_format_name(nm.byte_gap, name.c_str(), 8 - values % 8));
            // Keep the next word channel of this direction on an even byte.
            if (rtu_next_is_word_channel(cfg, i, channels, dir) == 1 && (bytes + count) % 2 == 1) {
                r.add(index, 8, ESI_ENTRY_GAP, esi_format_name(nm.even_gap, name.c_str(), 8));
                ++bytes;
            }
        } else {
            for (int k = 0; k < values; ++k)
                r.add(index, 16, nm.word_kind, esi_format_name(nm.word, name.c_str(), addr + k));
            bytes = 2 * static_cast<uint32_t>(values);
        }
        count += bytes;
    }
    return c;
}

esi_byte_counts esi_build_status_pdos(const device_config& cfg, esi_model& m, esi_byte_counts c)
{
    const auto p = cfg_profi_io(cfg);
    esi_pdo_record& ms = m.esi_mext_status;
    esi_pdo_record& rs = m.esi_rtu_status;
    ms.clear();
    rs.clear();

    bool any_mext = false;
    for (size_t s = 0; s < MEXT_SLOTS; ++s)
        any_mext = any_mext || p.u8(PIO_MEXT_TYPES + s) != 0;
    if (any_mext) {
        // One bit per slot, used or not.
        ms.name = "MEXT-status";
        for (int s = 1; s <= ESI_MEXT_SLOTS; ++s)
            ms.add(ESI_MEXT_STATUS_INDEX, 1, ESI_ENTRY_DI, esi_format_name("M%d-status", s));
        ms.add(ESI_MEXT_STATUS_INDEX, 2, ESI_ENTRY_GAP, esi_format_name("M%d-status-Padd%d", 7, 2));
        c.in += 1;
    }

    const int channels = esi_rtu_channel_count(cfg);
    if (channels > 0) {
        rs.name = "RTU-status";
        uint32_t bytes = add_bits_to_byte(
            rs, ESI_RTU_STATUS_INDEX, ESI_ENTRY_DI, channels,
            [&](int k) {
                return esi_format_name("RTU-status-%s", channel_name(cfg_rtu_channel(cfg, static_cast<size_t>(k))).c_str());
            },
            esi_format_name("RTU-status-Padd%d", 8 - channels % 8));
        if ((bytes + c.in) % 2 == 1) {
            rs.add(ESI_RTU_STATUS_INDEX, 8, ESI_ENTRY_GAP, esi_format_name("RTU-status-HPadd%d", 8));
            ++bytes;
        }
        c.in += bytes;
    }

    // The closing gap goes into the expansion status record but carries the
    // RTU status object's index (0x60B1), not its record's.
    if (c.in % 2 == 1 && ms.present()) {
        ms.add(ESI_RTU_STATUS_INDEX, 8, ESI_ENTRY_GAP, "M7-status-HPadd8");
        c.in += 1;
    }
    return c;
}

esi_byte_counts esi_build_rtu_disable_pdo(const device_config& cfg, esi_model& m, esi_byte_counts c)
{
    esi_pdo_record& r = m.esi_rtu_disable;
    r.clear();
    const int channels = esi_rtu_channel_count(cfg);
    if (channels == 0)
        return c;
    r.name = "RTU-Disable";
    uint32_t bytes = add_bits_to_byte(
        r, ESI_RTU_DISABLE_INDEX, ESI_ENTRY_DQ, channels,
        [&](int k) {
            return esi_format_name("RTU-Disable-%s", channel_name(cfg_rtu_channel(cfg, static_cast<size_t>(k))).c_str());
        },
        esi_format_name("RTU-Disable-Padd%d", 8 - channels % 8));
    if ((bytes + c.out) % 2 == 1) {
        r.add(ESI_RTU_DISABLE_INDEX, 8, ESI_ENTRY_GAP, esi_format_name("RTU-Disable-Padd%d", 8));
        ++bytes;
    }
    c.out += bytes;
    return c;
}

namespace {

// The totals take a channel's mode from its own port: COM1 and COM2 from the
// image, COM3..COM11 from the serial-channel table; -1 for no such port.
int totals_port_mode(const config_workspace& ws, uint8_t port)
{
    if (port == 0)
        return cfg_com1(ws.config).mode();
    if (port == 1)
        return cfg_com2(ws.config).mode();
    if (port < SCT_PORTS)
        return ws.serial_channels.entry(port).mode();
    return -1;
}

} // namespace

rtu_io_totals sum_rtu_io_bytes(const config_workspace& ws)
{
    rtu_io_totals t;
    const int channels = esi_rtu_channel_count(ws.config);
    for (int i = 0; i < channels; ++i) {
        const const_rtu_channel ch = cfg_rtu_channel(ws.config, static_cast<size_t>(i));
        const uint8_t fn = ch.function();
        // The count is not limited to 120 here, and the single writes use it too.
        const uint32_t q = ch.quantity();
        const uint32_t bytes = is_bit_function(fn) ? (q + 7) / 8 : is_word_function(fn) ? 2 * q : 0;
        const int mode = totals_port_mode(ws, ch.port());
        bool to_input;
        if (mode == MODE_RTU_MASTER || mode == MODE_PN_POLLING)
            to_input = is_read_function(fn);
        else if (mode == MODE_RTU_SLAVE)
            to_input = is_write_function(fn);
        else
            to_input = false;
        (to_input ? t.g_rtu_in_bytes : t.g_rtu_out_bytes) += bytes;
    }
    return t;
}

int has_pn_polling_port(const config_workspace& ws)
{
    for (uint8_t port = 0; port < SCT_PORTS; ++port)
        if (totals_port_mode(ws, port) == MODE_PN_POLLING)
            return 1;
    return -1;
}
