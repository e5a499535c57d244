// The factory defaults of the settings workspace. The image's defaults are
// tables of (offset, value) over a zeroed image; every byte not listed stays 0.
#include <algorithm>

#include "config/config_workspace.h"

namespace {

// The base of the PROFINET-IO section in the image; `P + PIO_*` turns a section-relative offset
// into an image offset.
constexpr size_t P = PROFI_IO_SECTION;

// A text field's default, written with `set_text` into `width` bytes at `off`.
struct text_default {
    size_t off, width;
    const char* text;
};
constexpr text_default TEXTS[] = {
    {CFG_NAME, CFG_NAME_SIZE, "rk7300"},
    {CFG_TEXT_153, CFG_TEXT_SIZE, "cmnet"},
    {CFG_TEXT_185, CFG_TEXT_SIZE, "*99#"},
    {CFG_TEXT_306, CFG_TEXT_SIZE, "RK3XXX"},
    {CFG_PASSWORD_338, CFG_PASSWORD_SIZE, "90817263"},
    {CFG_USER_NAME, CFG_USER_NAME_SIZE, "DTU"},
    {CFG_USER_PASSWORD, CFG_USER_PASSWORD_SIZE, "90817263"},
};

struct ipv4_default {
    size_t off;
    uint8_t a, b, c, d;
};
// Each address is stored as its four bytes a.b.c.d at `off`, so {CFG_IP_ADDR, 192, 168, 2, 98}
// gives 192.168.2.98.
constexpr ipv4_default ADDRESSES[] = {
    {CFG_IP_ADDR, 192, 168, 2, 98},
    {CFG_IP_MASK, 255, 255, 255, 0},
    {CFG_IP_GATEWAY, 192, 168, 2, 1},
    {CFG_DNS1, 192, 168, 2, 1},
    {CFG_DNS2, 8, 8, 8, 8},
    {CFG_DHCP_POOL_FIRST, 192, 168, 2, 200},
    {CFG_DHCP_POOL_LAST, 192, 168, 2, 220},
    {CFG_NET2_ADDR, 192, 168, 98, 1},
    {CFG_NET2_MASK, 255, 255, 255, 0},
    {CFG_NET2_GATEWAY, 192, 168, 98, 1},
    {CFG_NET2_DNS1, 192, 168, 98, 1},
    {CFG_NET2_DNS2, 8, 8, 8, 8},
    {CFG_NET2_DHCP_POOL_FIRST, 192, 168, 98, 100},
    {CFG_NET2_DHCP_POOL_LAST, 192, 168, 98, 200},
    {CFG_ADDR_666, 192, 168, 1, 22},
    {CFG_NET3_ADDR, 192, 168, 10, 5},
    {CFG_NET3_MASK, 255, 255, 255, 0},
    {CFG_NET3_GATEWAY, 192, 168, 10, 5},
    {CFG_NET3_DNS1, 192, 168, 10, 5},
    {CFG_NET3_DNS2, 8, 8, 8, 8},
    {CFG_NET3_DHCP_POOL_FIRST, 192, 168, 10, 200},
    {CFG_NET3_DHCP_POOL_LAST, 192, 168, 10, 220},
};

struct u8_default {
    size_t off;
    uint8_t v;
};
// Single-byte defaults. CFG_CHAR_370 and CFG_CHAR_371 hold the character '0', not the value zero.
constexpr u8_default BYTES[] = {
    {CFG_FLAG_298, 1},
    {CFG_FLAG_299, 1},
    {CFG_FLAG_300, 1},
    {CFG_CHAR_370, '0'},
    {CFG_CHAR_371, '0'},
    {CFG_VALUE_374, 3},
    {CFG_NET2_DHCP_SERVER, 1},
    {CFG_VALUE_660, 2},
    {CFG_FLAG_706, 1},
    {CFG_FLAG_707, 1},
    {CFG_NET3_DHCP_SERVER, 1},
    {P + PIO_FIELDBUS_ENABLE, 1},
    {P + PIO_MBTCP_UNIT, 2},
    {P + PIO_STREAM_CLOSE, 1},
    {P + PIO_DI_COUNT, 16},
    {P + PIO_DO_COUNT, 14},
    {P + PIO_AI_COUNT, 4},
    {P + PIO_OUTPUT_CLOSE, 1},
};

struct u16_default {
    size_t off;
    uint16_t v;
};
// Two-byte defaults written by `set_u16`; PIO_MBTCP_PORT, for example, gets 502.
constexpr u16_default NUMBERS[] = {
    {CFG_NUMBER_301, 60},
    {CFG_NUMBER_663, 6300},
    {CFG_NUMBER_702, 5},
    {CFG_NUMBER_704, 5},
    {P + PIO_MBTCP_PORT, 502},
    {P + PIO_RTU_TIMEOUT_MS, 300},
    {P + PIO_IO_UPDATE_MS, 5},
    {P + PIO_IO_SAMPLE_MS, 5},
    {P + PIO_COM1_TCP_PORT, 5001},
    {P + PIO_COM2_TCP_PORT, 5002},
    {P + PIO_COM3_TCP_PORT, 5003},
};

// Sets `count` consecutive bytes starting at `off` to `v`. The module filter rows each span
// MEXT_SLOTS × FILTER_CHANNELS bytes.
struct fill_default {
    size_t off, count;
    uint8_t v;
};
constexpr fill_default FILTERS[] = {
    {P + PIO_AI_FILTER, FILTER_CHANNELS, 5},
    {P + PIO_TI_FILTER, FILTER_CHANNELS, 7},
    {P + PIO_MEXT_AI_FILTER, MEXT_SLOTS * FILTER_CHANNELS, 5},
    {P + PIO_MEXT_TI_FILTER, MEXT_SLOTS * FILTER_CHANNELS, 7},
};

// RS485, 9600 baud, 8 data bits, 1 stop bit, no parity, 5 ms, RTU/Master.
serial_port_values default_port(uint8_t number)
{
    // Every field except the port number keeps its member default from `serial_port_values`, and
    // those defaults give the settings named above.
    serial_port_values v;
    v.port = number;
    return v;
}

void build_default_image(device_config& c)
{
    // Clearing first is what leaves every unlisted byte at 0, because the tables below write only
    // their own offsets.
    c.clear();
    c.set_magic();
    for (const auto& t : TEXTS)
        c.set_text(t.off, t.width, t.text);
    for (const auto& a : ADDRESSES)
        c.set_ipv4(a.off, a.a, a.b, a.c, a.d);
    for (const auto& b : BYTES)
        c.set_u8(b.off, b.v);
    for (const auto& n : NUMBERS)
        c.set_u16(n.off, n.v);
    for (const auto& f : FILTERS)
        c.view().fill(f.off, f.count, f.v);
    // COM1 is written in byte order A and COM2 and COM3 in order B, each through its own view; the
    // numbers 1 to 3 become the stored port numbers.
    cfg_com1(c).set(default_port(1));
    cfg_com2(c).set(default_port(2));
    cfg_com3(c).set(default_port(3));
}

// Defaults for the AV and SV of every PID loop; the other PID fields are not set here.
constexpr float PID_DEFAULT_AV = 20.0f;
constexpr float PID_DEFAULT_SV = 60.0f;

} // namespace

void reset_serial_channel_entries(serial_channel_table& t)
{
    t.set_count(SCT_PORTS);
    // Entry i gets port number i counting from 0, whereas the image's COM blocks above are
    // numbered from 1.
    for (size_t i = 0; i < SCT_PORTS; ++i)
        t.entry(i).set(default_port(static_cast<uint8_t>(i)));
}

void build_default_config(config_workspace& ws)
{
    build_default_image(ws.config);

    // The table is cleared first because `reset_serial_channel_entries` does not touch the TCP
    // ports; the ports are then set here, entry i to 5001 + i.
    ws.serial_channels.clear();
    reset_serial_channel_entries(ws.serial_channels);
    for (size_t i = 0; i < SCT_PORTS; ++i)
        ws.serial_channels.set_tcp_port(i, static_cast<uint16_t>(5001 + i));

    ws.pid.clear();
    // The signature is copied straight into the table's bytes at PID_MAGIC.
    std::copy(device_config_magic.begin(), device_config_magic.end(), ws.pid.raw.begin() + PID_MAGIC);
    for (size_t i = 0; i < PID_ENTRY_COUNT; ++i) {
        // `pid_entry` is a view, so setting AV and SV through `e` changes `ws.pid` directly; every
        // other field keeps what `clear` left there.
        pid_entry e = ws.pid.entry(i);
        e.set_f32(PIDE_AV, PID_DEFAULT_AV);
        e.set_f32(PIDE_SV, PID_DEFAULT_SV);
    }
}
