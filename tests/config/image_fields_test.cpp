// Byte-level access to the image: text fields, option lists and the record
// views, each checked against hand-written byte positions.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "config/option_text.h"

namespace {

TEST(text_field, read_stops_at_the_width_when_no_zero_byte_is_there)
{
    // Bytes 32 to 39 hold 'B', so a read past the 32-byte width would show them; with no zero byte
    // the whole width comes back, and a zero at index 5 cuts the text to five bytes.
    uint8_t buf[40];
    std::memset(buf, 'A', 32);
    std::memset(buf + 32, 'B', 8);
    EXPECT_EQ(read_text_field(buf, 32), std::string(32, 'A'));
    buf[5] = 0;
    EXPECT_EQ(read_text_field(buf, 32), "AAAAA");
}

TEST(text_field, write_cuts_at_a_character_boundary_and_clears_the_rest)
{
    // Each case gives the count write_text_field returns and keeps: one byte stays for the
    // terminator, so at most width minus one survive, and a UTF-8 character that cannot fit whole
    // is dropped. Example: 29 'a' plus three bytes would fill bytes 0 to 31 with no room for the
    // zero, so 29 are kept.
    const std::string zhong = "\xE4\xB8\xAD"; // U+4E2D, three bytes
    const struct {
        std::string text;
        size_t width;
        size_t kept;
    } cases[] = {
        {"rk7300", 32, 6},
        {std::string(31, 'a'), 32, 31},        // exact fit with its terminator
        {std::string(32, 'a'), 32, 31},        // one too many
        {std::string(28, 'a') + zhong, 32, 31}, // the character ends at byte 31
        {std::string(29, 'a') + zhong, 32, 29}, // would end at 32: dropped whole
        {zhong + zhong, 6, 3},
        {std::string("ab\0cd", 5), 32, 2}, // an inner NUL ends the text
        {"abc", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " / " + std::to_string(c.width));
        // Four guard bytes of 0xEE past the field show that the writer zeroes the rest of its
        // width without touching a byte beyond it.
        std::vector<uint8_t> buf(c.width + 4, 0xEE);
        EXPECT_EQ(write_text_field(buf.data(), c.width, c.text), c.kept);
        EXPECT_EQ(std::memcmp(buf.data(), c.text.data(), c.kept), 0);
        for (size_t i = c.kept; i < c.width; ++i)
            EXPECT_EQ(buf[i], 0) << "field byte " << i;
        for (size_t i = c.width; i < buf.size(); ++i)
            EXPECT_EQ(buf[i], 0xEE) << "byte past the field " << i;
        EXPECT_EQ(read_text_field(buf.data(), c.width), c.text.substr(0, c.kept));
    }
}

TEST(option_text, index_at_or_past_the_end_gives_an_empty_text)
{
    // The list ends at an empty string: option_count counts the two entries before it, and every
    // index from 2 up, even 255, reads as empty text instead of running past the array.
    static const char* const modes[] = {"DHCP", "StaticIP", ""};
    const struct {
        size_t index;
        const char* want;
    } cases[] = {{0, "DHCP"}, {1, "StaticIP"}, {2, ""}, {3, ""}, {255, ""}};
    for (const auto& c : cases)
        EXPECT_STREQ(option_text(modes, c.index), c.want) << c.index;
    EXPECT_EQ(option_count(modes), 2u);
}

TEST(serial_port_views, the_two_orders_put_the_same_values_at_their_own_bytes)
{
    // Both views take the same values; the third, 4, goes to the last byte in the first layout and
    // to byte 2 in the second, while 115200 and 0x1234 are little-endian in both.
    const serial_port_values v{7, 1, 4, 115200, 7, 2, 1, 0x1234};
    uint8_t a[12], b[12];
    std::memset(a, 0xEE, sizeof a);
    std::memset(b, 0xEE, sizeof b);
    serial_port_settings(a).set(v);
    serial_port_settings_b(b).set(v);
    // 115200 = 0x0001C200
    const uint8_t want_a[12] = {7, 1, 0x00, 0xC2, 0x01, 0x00, 7, 2, 1, 0x34, 0x12, 4};
    const uint8_t want_b[12] = {7, 1, 4, 0x00, 0xC2, 0x01, 0x00, 7, 2, 1, 0x34, 0x12};
    EXPECT_EQ(std::memcmp(a, want_a, 12), 0);
    EXPECT_EQ(std::memcmp(b, want_b, 12), 0);
    EXPECT_EQ(const_serial_port_settings(a).get(), v);
    EXPECT_EQ(const_serial_port_settings_b(b).get(), v);
}

class image_views : public ::testing::Test {
protected:
    // Every byte starts as 0xA5 so a byte no view should touch can be checked as unchanged.
    void SetUp() override { cfg.raw.fill(0xA5); }
    device_config cfg;
};

TEST_F(image_views, com_blocks_sit_at_their_image_offsets)
{
    // The first value of each block lands at 1853, 6332 and 6344; the third, 3, sits 11 bytes
    // later for COM1 but 2 bytes later for COM2 and COM3, matching the two serial layouts above.
    cfg_com1(cfg).set({1, 0, 3, 0, 0, 0, 0, 0});
    cfg_com2(cfg).set({2, 0, 3, 0, 0, 0, 0, 0});
    cfg_com3(cfg).set({3, 0, 3, 0, 0, 0, 0, 0});
    // The mode byte: COM1 at P+12, COM2 at P+4482, COM3 at P+4494 (P = 1852).
    EXPECT_EQ(cfg.u8(1853), 1);
    EXPECT_EQ(cfg.u8(1864), 3);
    EXPECT_EQ(cfg.u8(6332), 2);
    EXPECT_EQ(cfg.u8(6334), 3);
    EXPECT_EQ(cfg.u8(6344), 3);
    EXPECT_EQ(cfg.u8(6346), 3);
    EXPECT_EQ(cfg.u8(1865), 0xA5); // the device type right after COM1 is untouched
    EXPECT_EQ(cfg.u8(6356), 0xA5); // the filter list right after COM3 is untouched
}

TEST_F(image_views, rtu_channel_fields_and_untouched_reserved_bytes)
{
    rtu_channel ch = cfg_rtu_channel(cfg, 129);
    ch.set_station(17);
    ch.set_function(7);
    ch.set_address(0x0102);
    ch.set_quantity(0x0304);
    ch.set_flags(RTU_FLAG_ENABLED | RTU_FLAG_PN_POLLING);
    ch.set_port(2);
    ch.set_name("温度#1");
    const size_t base = 1852 + 30 + 129 * 34; // 6268, the last record
    // ENABLED and PN_POLLING together give byte 6 the value 5; bytes 8 and 9 stay 0xA5, the
    // 24-byte name starts at byte 10, and 16-bit values are little-endian.
    const uint8_t want[10] = {17, 7, 0x02, 0x01, 0x04, 0x03, 5, 2, 0xA5, 0xA5};
    EXPECT_EQ(std::memcmp(cfg.data() + base, want, 10), 0);
    EXPECT_EQ(cfg.text(base + 10, 24), "温度#1");
    EXPECT_EQ(cfg.u8(base + 34), 0xA5); // the first expansion type code
    EXPECT_EQ(cfg_rtu_channel(std::as_const(cfg), 129).name(), "温度#1");
    // Records run from 0 to 129, so 130 is refused instead of reaching the bytes after the table.
    EXPECT_THROW(cfg_rtu_channel(cfg, 130), std::out_of_range);
}

TEST_F(image_views, net_module_entry_fields)
{
    net_module_entry m = cfg_net_module(cfg, 7);
    m.set_name(std::string(40, 'n'));
    m.set_type(0x0A0B);
    m.set_ipv4(NETM_ADDR, 10, 0, 0, 7);
    const size_t base = 737 + 7 * 106; // 1479
    // The 40-character name is cut to 31 bytes, keeping the zero at byte 31; the type follows
    // little-endian and the address fills bytes 34 to 37.
    EXPECT_EQ(cfg.text(base, 32), std::string(31, 'n'));
    EXPECT_EQ(cfg.u8(base + 31), 0);
    EXPECT_EQ(cfg.u8(base + 32), 0x0B);
    EXPECT_EQ(cfg.u8(base + 33), 0x0A);
    EXPECT_EQ(cfg.u8(base + 34), 10);
    EXPECT_EQ(cfg.u8(base + 37), 7);
    EXPECT_EQ(cfg.u8(base + 38), 0xA5); // mask untouched
    EXPECT_EQ(cfg.u8(base + 106), 0xA5); // byte after the last entry
    EXPECT_EQ(cfg_net_module(std::as_const(cfg), 7).type(), 0x0A0B);
    EXPECT_THROW(cfg_net_module(cfg, 8), std::out_of_range);
}

TEST_F(image_views, little_endian_access_at_odd_offsets_and_the_image_end)
{
    // 6309 is PIO_MBTCP_PORT seen from the whole image, so the section view reads the same bytes.
    cfg.set_u16(6309, 0xBEEF);
    EXPECT_EQ(cfg.u8(6309), 0xEF);
    EXPECT_EQ(cfg.u8(6310), 0xBE);
    EXPECT_EQ(cfg_profi_io(cfg).u16(PIO_MBTCP_PORT), 0xBEEF);
    // This write covers bytes 6614 to 6617, the last valid ones: a 16-bit access at 6617 or a
    // 32-bit one at 6615 crosses the end and throws.
    cfg.set_u32(6614, 0x01020304);
    EXPECT_EQ(cfg.u8(6614), 4);
    EXPECT_EQ(cfg.u8(6617), 1);
    EXPECT_THROW(cfg.set_u16(6617, 1), std::out_of_range);
    EXPECT_THROW((void)cfg.u32(6615), std::out_of_range);
    EXPECT_THROW((void)cfg_profi_io(cfg).u8(PROFI_IO_SECTION_SIZE), std::out_of_range);
}

} // namespace
