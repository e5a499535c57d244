/*
 * Names the settings-image fields that pages and the command line set, each with its absolute
 * image offset and its field_rule. build_table lays the names out as basic, wan and profinet, the
 * last covering expansion modules, network modules, two serial ports and the RTU channels; it adds
 * the section start to offsets given within profi_io_section. image_fields builds the table once,
 * and find_image_field indexes it by name. set_image_field joins these with field_accept and
 * field_write, turning a name and a text into bytes in a device_config or into a one-line reason.
 */
#include "config/image_fields.h"

#include <stdexcept>
#include <unordered_map>

#include "config/config_records.h"
#include "config/device_config.h"
#include "config/profi_io_tables.h"
#include "platform/text/text.h"

// Each list ends with an empty text, as field_rule's options require; this one has a single entry,
// so only index 0 is accepted.
const char* const BASE_PORT_OPTIONS[] = {"X1P1/X1P2/X1P3", ""};
const char* const IP_MODE_OPTIONS[] = {"DHCP", "StaticIP", ""};
const char* const DNS_MODE_OPTIONS[] = {"Auto", "Static", ""};
const char* const DHCP_SERVER_OPTIONS[] = {"Disable", "Enable", ""};

namespace {

// Defaults to one byte and, for a refused text, index 0.
constexpr field_rule choice(const char* const* options, uint8_t width = 1,
                            field_fallback fallback = field_fallback::zero)
{
    return {.kind = field_kind::choice, .width = width, .options = options, .fallback = fallback};
}
// A number keeps field_rule's default fallback, so a refused text leaves the old bytes.
constexpr field_rule number(uint8_t width) { return {.kind = field_kind::number, .width = width}; }
constexpr field_rule ipv4(field_fallback fallback = field_fallback::zero)
{
    return {.kind = field_kind::ipv4, .width = 4, .fallback = fallback};
}
// FILTER and MAC keep their old bytes when the text is refused.
constexpr field_rule FILTER{.kind = field_kind::filter, .width = FILTER_CHANNELS};
constexpr field_rule MAC{.kind = field_kind::mac, .width = CFG_MAC_FILTER_STRIDE};
// One bit of one byte, read through DISABLE_ENABLE_OPTIONS: entry 1 sets it, entry 0 clears it,
// and a refused text clears it.
constexpr field_rule flag(uint8_t bit)
{
    return {.kind = field_kind::flag, .width = 1, .options = DISABLE_ENABLE_OPTIONS,
            .fallback = field_fallback::zero, .bit = bit};
}

// The grid rows of the PROFINET-IO page that hold one value each.
struct pio_field {
    // The order of PIO_FIELDS is the order of the profinet names in the table.
    const char* name;
    size_t offset; // in `profi_io_section`
    field_rule rule;
};
const pio_field PIO_FIELDS[] = {
    {"fieldbus_enable", PIO_FIELDBUS_ENABLE, choice(DISABLE_ENABLE_OPTIONS)},
    {"device_type", PIO_DEVICE_TYPE, choice(device_type_table)},
    {"net_mode", PIO_NET_MODE, choice(NET_MODE_OPTIONS)},
    {"stream_close", PIO_STREAM_CLOSE, choice(DISABLE_ENABLE_OPTIONS)},
    {"io_update_ms", PIO_IO_UPDATE_MS, number(2)},
    {"io_sample_ms", PIO_IO_SAMPLE_MS, number(2)},
    {"di_count", PIO_DI_COUNT, number(1)},
    {"do_count", PIO_DO_COUNT, number(1)},
    {"ai_count", PIO_AI_COUNT, number(1)},
    {"ai_filter", PIO_AI_FILTER, FILTER},
    {"ao_count", PIO_AO_COUNT, number(1)},
    {"ao_type", PIO_AO_TYPE, choice(AO_TYPE_OPTIONS)},
    {"ti_count", PIO_TI_COUNT, number(1)},
    {"pulse_count", PIO_PULSE_COUNT, number(1)},
    {"weigh_count", PIO_WEIGH_COUNT, number(1)},
    {"tc_type", PIO_TC_TYPE, choice(TC_TYPE_OPTIONS)},
    {"rtu_timeout_ms", PIO_RTU_TIMEOUT_MS, number(2)},
    {"weigh_output", PIO_WEIGH_OUTPUT, choice(WEIGH_OUTPUT_OPTIONS)},
    {"di_filter_ms", PIO_DI_FILTER_MS, number(1)},
    {"ti_filter", PIO_TI_FILTER, FILTER},
    {"output_close", PIO_OUTPUT_CLOSE, choice(DISABLE_ENABLE_OPTIONS)},
    {"modbus_tcp_enable", PIO_MBTCP_ENABLE, choice(DISABLE_ENABLE_OPTIONS)},
    {"modbus_tcp_port", PIO_MBTCP_PORT, number(2)},
    {"modbus_tcp_unit", PIO_MBTCP_UNIT, number(1)},
};

// The serial port settings of COM1 and COM2: a drop-down list chosen by
// index keeps its field when nothing is selected; the others read "%d".
struct serial_field {
    const char* name;
    size_t com1, com2; // in `profi_io_section`
    field_rule rule;
};
// Each entry gives one name per port. The two offsets differ because the COM1 and COM2 records
// order their fields differently: baud is at 1 + 2 for COM1 and at 4480 + 3 for COM2. tcp_port
// lies outside both records.
const serial_field SERIAL_FIELDS[] = {
    {"interface", PIO_COM1 + SPS_INTERFACE, PIO_COM2 + SPSB_INTERFACE,
     choice(SERIAL_INTERFACE_OPTIONS, 1, field_fallback::keep)},
    {"baud", PIO_COM1 + SPS_BAUD, PIO_COM2 + SPSB_BAUD, number(4)},
    {"data_bits", PIO_COM1 + SPS_DATA_BITS, PIO_COM2 + SPSB_DATA_BITS, number(1)},
    {"stop_bits", PIO_COM1 + SPS_STOP_BITS, PIO_COM2 + SPSB_STOP_BITS, number(1)},
    {"parity", PIO_COM1 + SPS_PARITY, PIO_COM2 + SPSB_PARITY, choice(SERIAL_PARITY_OPTIONS, 1, field_fallback::keep)},
    {"sample_ms", PIO_COM1 + SPS_SAMPLE_MS, PIO_COM2 + SPSB_SAMPLE_MS, number(2)},
    {"mode", PIO_COM1 + SPS_MODE, PIO_COM2 + SPSB_MODE, choice(SERIAL_MODE_OPTIONS, 1, field_fallback::keep)},
    {"tcp_port", PIO_COM1_TCP_PORT, PIO_COM2_TCP_PORT, number(2)},
};

const record_field NET_MODULE_FIELDS[] = {
    {"type", NETM_TYPE, choice(netx_type_table, 2)},
    {"name", NETM_NAME, {.kind = field_kind::text, .width = NETM_NAME_SIZE}},
    {"ip_address", NETM_ADDR, ipv4()},
    {"netmask", NETM_MASK, ipv4(field_fallback::ones)},
};

std::vector<image_field> build_table()
{
    // Indices in the names count from 1. Basic, wan and network-module offsets are already image
    // offsets; every other profinet offset adds P.
    std::vector<image_field> t;
    auto add = [&t](std::string name, size_t offset, const field_rule& rule) {
        t.push_back({std::move(name), offset, rule});
    };
    add("basic.device_name", CFG_NAME,
        {.kind = field_kind::text, .width = CFG_NAME_SIZE, .replaced = "_", .replacement = '-', .cell_chars = 32});
    add("basic.profinet_port", CFG_PN_PORT, choice(BASE_PORT_OPTIONS));
    add("basic.mac_filter_count", CFG_MAC_FILTER_COUNT, MAC_FILTER_COUNT_RULE);
    // Slot k is at 482 + 6 (k - 1), so mac_filter[5] is at 506.
    for (size_t k = 0; k < CFG_MAC_FILTER_SLOTS; ++k)
        add(c_format("basic.mac_filter[%zu]", k + 1), CFG_MAC_FILTER + k * CFG_MAC_FILTER_STRIDE, MAC);
    // One byte per port: incoming limits at 512..514, outgoing at 517..519.
    for (size_t i = 0; i < CFG_BW_PORTS; ++i)
        add(c_format("basic.bandwidth_in[%zu]", i + 1), CFG_BW_IN + i, number(1));
    for (size_t i = 0; i < CFG_BW_PORTS; ++i)
        add(c_format("basic.bandwidth_out[%zu]", i + 1), CFG_BW_OUT + i, number(1));

    add("wan.ip_mode", CFG_IP_MODE, choice(IP_MODE_OPTIONS));
    add("wan.ip_address", CFG_IP_ADDR, ipv4());
    add("wan.netmask", CFG_IP_MASK, ipv4());
    add("wan.gateway", CFG_IP_GATEWAY, ipv4());
    add("wan.dns_mode", CFG_DNS_MODE, choice(DNS_MODE_OPTIONS));
    add("wan.dns1", CFG_DNS1, ipv4());
    add("wan.dns2", CFG_DNS2, ipv4());
    add("wan.dhcp_server", CFG_DHCP_SERVER, choice(DHCP_SERVER_OPTIONS));
    add("wan.dhcp_pool_first", CFG_DHCP_POOL_FIRST, ipv4());
    add("wan.dhcp_pool_last", CFG_DHCP_POOL_LAST, ipv4());

    const size_t P = PROFI_IO_SECTION;
    for (const pio_field& f : PIO_FIELDS)
        add(std::string("profinet.") + f.name, P + f.offset, f.rule);
    for (size_t k = 0; k < MEXT_SLOTS; ++k)
        add(c_format("profinet.mext[%zu].type", k + 1), P + PIO_MEXT_TYPES + k, choice(mext_type_table));
    // The filters are 16 bytes apart per module, so mext[2].ai_filter is at P + 4552.
    for (size_t k = 0; k < MEXT_SLOTS; ++k) {
        add(c_format("profinet.mext[%zu].ai_filter", k + 1), P + PIO_MEXT_AI_FILTER + FILTER_CHANNELS * k, FILTER);
        add(c_format("profinet.mext[%zu].ti_filter", k + 1), P + PIO_MEXT_TI_FILTER + FILTER_CHANNELS * k, FILTER);
    }
    // net_module[k] starts at 737 + 106 (k - 1), so net_module[2].ip_address is at 737 + 106 + 34
    // = 877.
    for (size_t k = 0; k < NET_MODULE_COUNT; ++k)
        for (const record_field& f : NET_MODULE_FIELDS)
            add(c_format("profinet.net_module[%zu].%s", k + 1, f.name),
                CFG_NET_MODULES + k * NET_MODULE_ENTRY_SIZE + f.offset, f.rule);
    // Port 0 takes each field's com1 offset and is named com1; port 1 takes com2.
    for (int port = 0; port < 2; ++port)
        for (const serial_field& f : SERIAL_FIELDS)
            add(c_format("profinet.com%d.%s", port + 1, f.name), P + (port ? f.com2 : f.com1), f.rule);
    add("profinet.rtu_count", P + PIO_RTU_COUNT, RTU_COUNT_RULE);
    // All 130 channel records are named whatever rtu_count holds; rtu[2].station is at P + 30 + 34
    // = P + 64.
    for (size_t n = 0; n < RTU_CHANNEL_MAX; ++n)
        for (const record_field& f : rtu_channel_fields)
            add(c_format("profinet.rtu[%zu].%s", n + 1, f.name), P + PIO_RTU_CHANNELS + n * RTU_CHANNEL_SIZE + f.offset,
                f.rule);
    return t;
}

} // namespace

// Ties the count rules' largest values to the slot counts, so an accepted count never exceeds the
// slots the image has.
static_assert(MAC_FILTER_COUNT_RULE.max == CFG_MAC_FILTER_SLOTS && RTU_COUNT_RULE.max == RTU_CHANNEL_MAX);

// enabled, realtime_write and pn_polling share the RTU_FLAGS byte with separate bits. field_write
// merges a single bit, so setting one leaves the other two as they were.
const record_field rtu_channel_fields[RTU_F_MEMBERS] = {
    {"enabled", RTU_FLAGS, flag(RTU_FLAG_ENABLED)},
    {"port", RTU_PORT, choice(RTU_PORT_OPTIONS)},
    {"station", RTU_STATION, number(1)},
    {"function", RTU_FUNCTION, choice(RTU_FUNCTION_TEXTS)},
    {"register_address", RTU_ADDRESS, number(2)},
    {"count", RTU_QUANTITY, number(2)},
    // A tab would split the CSV line, a line break the row, '-' the backup
    // block's comment; the store writes '#' for each.
    {"name", RTU_NAME, {.kind = field_kind::text, .width = RTU_NAME_SIZE, .replaced = "\t\n\r-", .replacement = '#'}},
    {"realtime_write", RTU_FLAGS, flag(RTU_FLAG_REALTIME_WRITE)},
    {"pn_polling", RTU_FLAGS, flag(RTU_FLAG_PN_POLLING)},
};

const std::vector<image_field>& image_fields()
{
    // Built on the first call and never changed after, so its name strings stay in place for the
    // name index.
    static const std::vector<image_field> table = build_table();
    return table;
}

const image_field* find_image_field(std::string_view name)
{
    // Some thousand names: a rovd apply row, a fuzzing input or a set of
    // every field would otherwise compare against each one.
    static const std::unordered_map<std::string_view, const image_field*> by_name = [] {
        std::unordered_map<std::string_view, const image_field*> m;
        // The keys view the names in the static table. On a repeated name, emplace keeps the first
        // field.
        for (const image_field& f : image_fields())
            m.emplace(f.name, &f);
        return m;
    }();
    const auto it = by_name.find(name);
    // An unknown name, matched exactly, gives nullptr.
    return it == by_name.end() ? nullptr : it->second;
}

const field_rule& image_rule_at(size_t offset)
{
    // A linear scan that returns the first field at the offset. For an RTU flags byte that is the
    // enabled rule. An offset where no named field begins is a logic error and throws.
    for (const image_field& f : image_fields())
        if (f.offset == offset)
            return f.rule;
    throw std::logic_error("settings image: no named field at offset " + std::to_string(offset));
}

field_set_result set_image_field(device_config& cfg, std::string_view name, std::string_view text,
                                 field_reading reading)
{
    const image_field* f = find_image_field(name);
    if (!f)
        return {false, text_excerpt(name, TEXT_EXCERPT_BYTES) + ": no such field (rovd help fields lists them)"};
    // A refusal leaves cfg untouched. An accepted verdict is written at the field's image offset,
    // and any note comes back prefixed with the field's name.
    const field_verdict v = field_accept(f->rule, text, reading);
    if (!v.ok)
        return {false, f->name + ": " + v.reason};
    field_write(f->rule, v, cfg.data() + f->offset);
    return {true, v.note.empty() ? std::string() : f->name + ": " + v.note};
}
