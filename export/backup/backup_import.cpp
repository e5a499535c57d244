#include "export/backup/backup_import.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "export/backup/backup_block.h"
#include "config/config_records.h"
#include "config/field_rules.h"
#include "config/image_fields.h"

namespace {

constexpr std::string_view START_MARKER = "<!--Quarvel Modbus Mdata Backup List xxxx-->";
constexpr std::string_view END_MARKER = "<!--Quarvel Modbus Mdata Backup List yyyy-->";
constexpr std::string_view NETX_LINE = "<!--NETXzzToeeSteMEXT";
constexpr size_t npos = std::string_view::npos;

// --- a bounded scanner for the block's own line formats ---------------------

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// "%d": blanks, an optional sign, decimal digits. A value outside
// INT32_MIN..UINT32_MAX fails rather than overflowing.
bool scan_decimal(std::string_view s, size_t& i, int64_t& v)
{
    while (i < s.size() && is_blank(s[i]))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    const size_t first = i;
    int64_t acc = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        acc = acc * 10 + (s[i] - '0');
        if (acc > int64_t{UINT32_MAX} + 1)
            return false;
    }
    if (i == first)
        return false;
    v = neg ? -acc : acc;
    return v >= int64_t{INT32_MIN} && v <= int64_t{UINT32_MAX};
}

// "%02X": blanks, then one or two hexadecimal digits.
bool scan_hex2(std::string_view s, size_t& i, int64_t& v)
{
    while (i < s.size() && is_blank(s[i]))
        ++i;
    const char* first = s.data() + i;
    const char* last = first + (s.size() - i < 2 ? s.size() - i : 2);
    unsigned u = 0;
    const auto [end, ec] = std::from_chars(first, last, u, 16);
    if (ec != std::errc{})
        return false;
    i += static_cast<size_t>(end - first);
    v = u;
    return true;
}

// Matches `s` against `fmt` (literal text, "%d" and "%02X") as sscanf does and
// returns how many numbers were converted before the first mismatch.
int scan(std::string_view s, std::string_view fmt, std::vector<int64_t>& out)
{
    out.clear();
    size_t i = 0;
    for (size_t f = 0; f < fmt.size();) {
        if (fmt.compare(f, 2, "%d") == 0 || fmt.compare(f, 4, "%02X") == 0) {
            const bool hex = fmt[f + 1] == '0';
            int64_t v = 0;
            if (!(hex ? scan_hex2(s, i, v) : scan_decimal(s, i, v)))
                break;
            out.push_back(v);
            f += hex ? 4 : 2;
            continue;
        }
        if (i >= s.size() || s[i] != fmt[f])
            break;
        ++i, ++f;
    }
    return static_cast<int>(out.size());
}

// --- comments inside the block ------------------------------------------------

struct comment {
    std::string_view content;
    size_t content_begin; // offsets in the whole text
    size_t end;           // just behind "-->", or the block's end
};

// `needle` wholly inside [from, limit), or npos.
size_t find_in(std::string_view t, std::string_view needle, size_t from, size_t limit)
{
    if (from >= limit)
        return npos;
    return t.substr(0, limit).find(needle, from);
}

// The next comment that starts at or after `from` inside the block; a comment
// left open runs to the block's end.
std::optional<comment> next_comment(std::string_view t, size_t from, size_t limit)
{
    const size_t open = find_in(t, "<!--", from, limit);
    if (open == npos)
        return std::nullopt;
    const size_t begin = open + 4;
    const size_t close = find_in(t, "-->", begin, limit);
    const size_t content_end = close == npos ? limit : close;
    return comment{t.substr(begin, content_end - begin), begin, close == npos ? limit : close + 3};
}

// The text between the first `open` of a comment and the next `close` after it,
// and the offset (in the comment) just behind `close`.
struct delimited {
    std::string_view text;
    size_t after;
};
std::optional<delimited> find_delimited(std::string_view content, std::string_view open, char close)
{
    const size_t a = content.find(open);
    if (a == npos)
        return std::nullopt;
    const size_t from = a + open.size();
    const size_t b = content.find(close, from);
    if (b == npos)
        return std::nullopt;
    return delimited{content.substr(from, b - from), b + 1};
}

// --- where the values of each line go -------------------------------------------

struct field_target {
    size_t off; // in the PROFINET-IO section
    uint8_t width;
};

void store(profi_io_section p, const std::vector<field_target>& targets, const std::vector<int64_t>& v)
{
    for (size_t i = 0; i < targets.size(); ++i) {
        const auto u = static_cast<uint32_t>(v[i]); // the low bits, as the field is wide
        if (targets[i].width == 1)
            p.set_u8(targets[i].off, static_cast<uint8_t>(u));
        else if (targets[i].width == 2)
            p.set_u16(targets[i].off, static_cast<uint16_t>(u));
        else
            p.set_u32(targets[i].off, u);
    }
}

struct line_rule {
    std::string format;
    std::vector<field_target> targets;
};

line_rule filter_rule(const char* prefix, size_t first)
{
    line_rule r{prefix, {}};
    for (size_t i = 0; i < FILTER_CHANNELS; ++i) {
        r.format += i ? ".%d" : "%d";
        r.targets.push_back({first + i, 1});
    }
    return r;
}

line_rule com_rule(const char* format, size_t base, const serial_port_layout& l)
{
    return {format,
            {{base + l.interface, 1},
             {base + l.baud, 4},
             {base + l.data_bits, 1},
             {base + l.stop_bits, 1},
             {base + l.parity, 1},
             {base + l.sample_ms, 2},
             {base + l.mode, 1}}};
}

// The lines after the name, in block order.
std::vector<line_rule> fixed_line_rules()
{
    std::vector<line_rule> rules;
    rules.push_back({"DEVTP%dMEXT%d.%d.%d.%d.%d.%dMODEN%dMODPORT%dMODADR%dDIFL%dAOTP%d.%dIORP%dIOSM%d",
                     {{PIO_DEVICE_TYPE, 1},
                      {PIO_MEXT_TYPES, 1},
                      {PIO_MEXT_TYPES + 1, 1},
                      {PIO_MEXT_TYPES + 2, 1},
                      {PIO_MEXT_TYPES + 3, 1},
                      {PIO_MEXT_TYPES + 4, 1},
                      {PIO_MEXT_TYPES + 5, 1},
                      {PIO_MBTCP_ENABLE, 1},
                      {PIO_MBTCP_PORT, 2},
                      {PIO_MBTCP_UNIT, 1},
                      {PIO_DI_FILTER_MS, 1},
                      {PIO_AO_TYPE, 1},
                      {PIO_AO_TYPE2, 1},
                      {PIO_IO_UPDATE_MS, 2},
                      {PIO_IO_SAMPLE_MS, 2}}});
    rules.push_back(filter_rule("AIFL", PIO_AI_FILTER));
    rules.push_back(filter_rule("TIFL", PIO_TI_FILTER));
    for (size_t m = 0; m < MEXT_SLOTS; ++m) {
        rules.push_back(filter_rule("MOAIFL", PIO_MEXT_AI_FILTER + FILTER_CHANNELS * m));
        rules.push_back(filter_rule("MOTIFL", PIO_MEXT_TI_FILTER + FILTER_CHANNELS * m));
    }
    rules.push_back({"RTUOV%dOFFCLOSE%dOFFCNNT%d",
                     {{PIO_RTU_TIMEOUT_MS, 2}, {PIO_OUTPUT_CLOSE, 1}, {PIO_STREAM_CLOSE, 1}}});
    rules.push_back(com_rule("COM1TYPE%dBAUD%dDT%dST%dCHK%dSTM%dMODE%d", PIO_COM1, SERIAL_PORT_ORDER_A));
    rules.push_back(com_rule("COM2TYPE%dBAUD%dDT%dST%dCHK%dSTM%dMODE%d", PIO_COM2, SERIAL_PORT_ORDER_B));
    return rules;
}

// The COM lines may end with the port's TCP port.
size_t com_tcp_port_offset(const std::string& format)
{
    if (format.rfind("COM1", 0) == 0)
        return PIO_COM1_TCP_PORT;
    if (format.rfind("COM2", 0) == 0)
        return PIO_COM2_TCP_PORT;
    return npos;
}

void store_station(profi_io_section p, int64_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p.set_u8(PIO_STATION_LOW, static_cast<uint8_t>(u));
    p.set_u8(PIO_STATION_HIGH, static_cast<uint8_t>(u >> 8));
}

// A name is taken as its field's rule takes a cell's text: one that is not
// UTF-8 (or holds a NUL) is refused and the field keeps what it held, so
// what an import stores, an export writes and a second import reads back
// the same.
bool name_taken(size_t offset, std::string_view text)
{
    return field_accept(image_rule_at(offset), text).ok;
}

} // namespace

backup_import_result import_backup_xml(std::string_view t, const config_workspace& current)
{
    backup_import_result res{backup_import_status::no_start_marker, current};
    const size_t start = t.find(START_MARKER);
    if (start == npos)
        return res;
    const size_t begin = start + START_MARKER.size();
    const size_t limit = t.find(END_MARKER, begin);
    if (limit == npos) {
        res.status = backup_import_status::no_end_marker;
        return res;
    }
    res.status = backup_import_status::ok;
    device_config& cfg = res.ws.config;
    const profi_io_section p = cfg_profi_io(cfg);
    const size_t netx = find_in(t, NETX_LINE, begin, limit);
    std::vector<int64_t> v;

    // The reading starts at the first comment after the start marker's line.
    const size_t line_break = find_in(t, "\n", begin, limit);
    size_t pos = line_break == npos ? limit : line_break + 1;
    if (const auto first = next_comment(t, pos, limit)) {
        pos = first->content_begin;
        if (const auto name = find_delimited(first->content, "DEVNM&", '$')) {
            if (name_taken(CFG_NAME, name->text))
                cfg.set_name(name->text);
            pos = first->content_begin + name->after;
        }
    }

    // The same for every import: built once.
    static const std::vector<line_rule> rules = fixed_line_rules();
    for (const line_rule& rule : rules) {
        const auto c = next_comment(t, pos, limit);
        if (!c)
            break;
        pos = c->end;
        if (scan(c->content, rule.format, v) == static_cast<int>(rule.targets.size()))
            store(p, rule.targets, v);
        const size_t port_off = com_tcp_port_offset(rule.format);
        if (port_off != npos && scan(c->content, rule.format + "PORT%d", v) == static_cast<int>(rule.targets.size()) + 1)
            p.set_u16(port_off, static_cast<uint16_t>(v.back()));
    }

    // Channel lines, up to the network-module lines or the block's end.
    const size_t channels_end = netx == npos ? limit : netx;
    size_t k = 0;
    bool station_seen = false;
    while (pos < channels_end && k < RTU_CHANNEL_MAX) {
        const auto c = next_comment(t, pos, limit);
        if (!c)
            break;
        if (scan(c->content, "EN%dCOM%dID%dCMD%02XREG%dLEN%d", v) != 6) {
            if (scan(c->content, "STATION%d", v) == 1)
                store_station(p, v[0]);
            station_seen = true;
            break;
        }
        const rtu_channel ch = cfg_rtu_channel(cfg, k);
        ch.set_flags(static_cast<uint8_t>(v[0]));
        ch.set_port(static_cast<uint8_t>(v[1]));
        ch.set_station(static_cast<uint8_t>(v[2]));
        ch.set_function(static_cast<uint8_t>(v[3]));
        ch.set_address(static_cast<uint16_t>(v[4]));
        ch.set_quantity(static_cast<uint16_t>(v[5]));
        // A line without its name part does not count: the next line takes
        // the same record. The reading still moves on to that next line.
        pos = c->end;
        if (const auto name = find_delimited(c->content, "&", '$')) {
            if (name_taken(PROFI_IO_SECTION + PIO_RTU_CHANNELS + k * RTU_CHANNEL_SIZE + RTU_NAME, name->text))
                ch.set_name(name->text);
            ++k;
        }
    }
    // After a full table the STATION line is still the next one.
    if (!station_seen && k == RTU_CHANNEL_MAX) {
        if (const auto c = next_comment(t, pos, limit); c && scan(c->content, "STATION%d", v) == 1)
            store_station(p, v[0]);
    }
    p.set_u16(PIO_RTU_COUNT, static_cast<uint16_t>(k));

    if (netx != npos) {
        for (pos = netx; pos < limit;) {
            const auto c = next_comment(t, pos, limit);
            if (!c || scan(c->content, "NETXzzToeeSteMEXT%dType%dAddr%d.%d.%d.%dMask%d.%d.%d.%d", v) != 10 ||
                v[0] < 0 || v[0] >= static_cast<int64_t>(NET_MODULE_COUNT))
                break;
            const net_module_entry e = cfg_net_module(cfg, static_cast<size_t>(v[0]));
            e.set_type(static_cast<uint16_t>(v[1]));
            e.set_ipv4(NETM_ADDR, static_cast<uint8_t>(v[2]), static_cast<uint8_t>(v[3]), static_cast<uint8_t>(v[4]),
                       static_cast<uint8_t>(v[5]));
            e.set_ipv4(NETM_MASK, static_cast<uint8_t>(v[6]), static_cast<uint8_t>(v[7]), static_cast<uint8_t>(v[8]),
                       static_cast<uint8_t>(v[9]));
            if (const auto name = find_delimited(c->content, "&", '$');
                name && name_taken(CFG_NET_MODULES + static_cast<size_t>(v[0]) * NET_MODULE_ENTRY_SIZE + NETM_NAME,
                                   name->text))
                e.set_name(name->text);
            pos = c->end;
        }
    }
    return res;
}
