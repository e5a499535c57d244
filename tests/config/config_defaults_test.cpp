// The factory defaults, checked against byte dumps written out by hand: the
// tables below give image offsets as plain numbers, not through the layout
// constants, so a wrong constant cannot hide behind itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "config/config_workspace.h"

namespace {

struct golden {
    size_t off;
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> repeat(uint8_t v, size_t n) { return std::vector<uint8_t>(n, v); }
std::vector<uint8_t> str(const char* s) { return std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)); }

const std::vector<golden>& image_golden()
{
    static const std::vector<golden> t = {
        {0, str("rk7300")},
        {32, {0x91, 0x78, 0x46, 0xAC, 0xD3, 0xAB, 0x40, 0x24, 0xED, 0x35, 0xE9, 0xC2, 0x1C, 0x80, 0xF7, 0x79}},
        {50, {192, 168, 2, 98}},
        {54, {255, 255, 255, 0}},
        {58, {192, 168, 2, 1}},
        {63, {192, 168, 2, 1}},
        {67, {8, 8, 8, 8}},
        {72, {192, 168, 2, 200}},
        {76, {192, 168, 2, 220}},
        {153, str("cmnet")},
        {185, str("*99#")},
        {298, {1, 1, 1}},
        {301, {0x3C, 0x00}}, // 60, u16 at an odd offset
        {306, str("RK3XXX")},
        {338, str("90817263")},
        {370, {'0', '0'}},
        {374, {3}},
        {377, {192, 168, 98, 1}},
        {381, {255, 255, 255, 0}},
        {385, {192, 168, 98, 1}},
        {390, {192, 168, 98, 1}},
        {394, {8, 8, 8, 8}},
        {398, {1}},
        {402, {192, 168, 98, 100}},
        {406, {192, 168, 98, 200}},
        {416, str("DTU")},
        {448, str("90817263")},
        {660, {2}},
        {663, {0x9C, 0x18}}, // 6300, u16 at an odd offset
        {666, {192, 168, 1, 22}},
        {702, {5, 0}},
        {704, {5, 0}},
        {706, {1, 1}},
        {708, {192, 168, 10, 5}},
        {712, {255, 255, 255, 0}},
        {716, {192, 168, 10, 5}},
        {720, {192, 168, 10, 5}},
        {724, {8, 8, 8, 8}},
        {728, {1}},
        {729, {192, 168, 10, 200}},
        {733, {192, 168, 10, 220}},
        // PROFINET-IO section, P = 1852.
        {1852, {1}},
        // COM1, first order: port, interface, baud u32, data, stop, parity, sampling u16, mode.
        {1853, {1, 2, 0x80, 0x25, 0, 0, 8, 1, 0, 5, 0, 0}},
        {6309, {0xF6, 0x01}}, // Modbus-TCP port 502, u16 at an odd offset
        {6311, {2}},
        {6313, {0x2C, 0x01}}, // RTU time-out 300 ms, u16 at an odd offset
        {6318, {1}},
        {6322, {5, 0, 5, 0}},
        {6326, {16, 14, 4}},
        {6331, {1}},
        // COM2 and COM3, second order: port, interface, mode, baud u32, data, stop, parity, sampling u16.
        {6332, {2, 2, 0, 0x80, 0x25, 0, 0, 8, 1, 0, 5, 0}},
        {6344, {3, 2, 0, 0x80, 0x25, 0, 0, 8, 1, 0, 5, 0}},
        {6356, repeat(5, 16)},
        {6372, repeat(7, 16)},
        {6388, repeat(5, 96)},
        {6484, repeat(7, 96)},
        {6580, {0x89, 0x13, 0x8A, 0x13, 0x00, 0x00, 0x8B, 0x13}}, // 5001, 5002, reserved, 5003
    };
    return t;
}

// Lays the golden entries over zeros; fails the test when two overlap, which
// would make the table itself wrong.
std::vector<uint8_t> expected_bytes(const std::vector<golden>& table, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    std::vector<bool> taken(size, false);
    for (const auto& g : table) {
        for (size_t i = 0; i < g.bytes.size(); ++i) {
            EXPECT_FALSE(taken.at(g.off + i)) << "golden entries overlap at " << g.off + i;
            taken[g.off + i] = true;
            out[g.off + i] = g.bytes[i];
        }
    }
    return out;
}

void expect_bytes(const uint8_t* actual, const std::vector<uint8_t>& expected, const char* what)
{
    int reported = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (actual[i] != expected[i] && reported++ < 20)
            ADD_FAILURE() << what << " offset " << i << ": got " << int(actual[i]) << ", want " << int(expected[i]);
    }
    EXPECT_EQ(reported, 0) << what << ": bytes differ";
}

class defaults : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start from garbage so every byte the builder must clear is seen.
        ws.config.raw.fill(0xEE);
        ws.serial_channels.raw.fill(0xEE);
        ws.pid.raw.fill(0xEE);
        build_default_config(ws);
    }
    config_workspace ws;
};

TEST_F(defaults, image_matches_golden_dump_and_every_other_byte_is_zero)
{
    expect_bytes(ws.config.data(), expected_bytes(image_golden(), DEVICE_CONFIG_SIZE), "device_config");
}

TEST_F(defaults, serial_channel_table_matches_golden_dump)
{
    std::vector<golden> t = {{0, {11, 0, 0, 0}}};
    for (uint8_t i = 0; i < 11; ++i) {
        t.push_back({size_t(4 + 12 * i), {i, 2, 0x80, 0x25, 0, 0, 8, 1, 0, 5, 0, 0}});
        uint16_t port = static_cast<uint16_t>(5001 + i);
        t.push_back({size_t(136 + 2 * i), {uint8_t(port), uint8_t(port >> 8)}});
    }
    expect_bytes(ws.serial_channels.data(), expected_bytes(t, 158), "serial_channel_table");
}

TEST_F(defaults, pid_table_matches_golden_dump)
{
    std::vector<golden> t = {
        {0, {0x91, 0x78, 0x46, 0xAC, 0xD3, 0xAB, 0x40, 0x24, 0xED, 0x35, 0xE9, 0xC2, 0x1C, 0x80, 0xF7, 0x79}}};
    for (size_t i = 0; i < 8; ++i)
        t.push_back({16 + 52 * i, {0, 0, 0xA0, 0x41, 0, 0, 0x70, 0x42}}); // 20.0f, 60.0f
    expect_bytes(ws.pid.data(), expected_bytes(t, 434), "pid_table");
}

// What a fresh start shows, read back through the views the pages use.
TEST_F(defaults, views_read_the_fresh_start_values)
{
    const device_config& c = ws.config;
    EXPECT_EQ(c.name(), "rk7300");
    EXPECT_TRUE(c.has_magic());
    const_profi_io_section p = cfg_profi_io(c);
    EXPECT_EQ(p.u8(PIO_DEVICE_TYPE), 0);
    EXPECT_EQ(p.u8(PIO_DI_COUNT), 16);
    EXPECT_EQ(p.u8(PIO_DO_COUNT), 14);
    EXPECT_EQ(p.u8(PIO_AI_COUNT), 4);
    EXPECT_EQ(p.u16(PIO_MBTCP_PORT), 502);
    EXPECT_EQ(p.u8(PIO_MBTCP_UNIT), 2);
    EXPECT_EQ(p.u16(PIO_RTU_TIMEOUT_MS), 300);
    EXPECT_EQ(p.u16(PIO_RTU_COUNT), 0);
    EXPECT_EQ(p.u16(PIO_COM1_TCP_PORT), 5001);
    EXPECT_EQ(p.u16(PIO_COM2_TCP_PORT), 5002);

    serial_port_values com{1, 2, 0, 9600, 8, 1, 0, 5};
    EXPECT_EQ(cfg_com1(c).get(), com);
    com.port = 2;
    EXPECT_EQ(cfg_com2(c).get(), com);
    com.port = 3;
    EXPECT_EQ(cfg_com3(c).get(), com);

    EXPECT_EQ(ws.serial_channels.count(), 11u);
    EXPECT_EQ(ws.serial_channels.entry(10).port(), 10);
    EXPECT_EQ(ws.serial_channels.tcp_port(10), 5011);
    EXPECT_FLOAT_EQ(ws.pid.entry(7).av(), 20.0f);
    EXPECT_FLOAT_EQ(ws.pid.entry(7).sv(), 60.0f);
    EXPECT_EQ(ws.pid.count(), 0);
}

TEST_F(defaults, reset_of_serial_entries_keeps_tcp_ports)
{
    ws.serial_channels.set_count(3);
    ws.serial_channels.entry(4).set({9, 0, 4, 115200, 7, 2, 2, 50});
    ws.serial_channels.set_tcp_port(4, 7000);
    reset_serial_channel_entries(ws.serial_channels);
    EXPECT_EQ(ws.serial_channels.count(), 11u);
    EXPECT_EQ(ws.serial_channels.entry(4).get(), (serial_port_values{4, 2, 0, 9600, 8, 1, 0, 5}));
    EXPECT_EQ(ws.serial_channels.tcp_port(4), 7000);
}

} // namespace
