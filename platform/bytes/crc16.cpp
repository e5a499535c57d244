// CRC-16/MODBUS in the form of the Modbus serial line guide: two 256-entry
// tables, one giving the next value of the byte sent first ("high" in that
// text), one the byte sent second, both running bytes starting at 0xFF. The
// tables are derived here from the reflected polynomial 0xA001, entry for
// entry the published ones (0x00 0xC1 0x81 0x40 ... and 0x00 0xC0 0xC1 0x01 ...).
#include "platform/bytes/crc16.h"

#include <array>

namespace {

struct crc_tables {
    std::array<uint8_t, 256> hi{};
    std::array<uint8_t, 256> lo{};
};

constexpr crc_tables make_tables()
{
    crc_tables t;
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001u : crc >> 1;
        t.hi[i] = static_cast<uint8_t>(crc & 0xFF);
        t.lo[i] = static_cast<uint8_t>(crc >> 8);
    }
    return t;
}

constexpr crc_tables TABLES = make_tables();
static_assert(TABLES.hi[1] == 0xC1 && TABLES.hi[2] == 0x81 && TABLES.hi[255] == 0x40);
static_assert(TABLES.lo[1] == 0xC0 && TABLES.lo[2] == 0xC1 && TABLES.lo[255] == 0x40);

} // namespace

uint16_t crc16_modbus(const uint8_t* data, size_t len)
{
    uint8_t hi = 0xFF;
    uint8_t lo = 0xFF;
    for (size_t i = 0; i < len; ++i) {
        uint8_t index = hi ^ data[i];
        hi = lo ^ TABLES.hi[index];
        lo = TABLES.lo[index];
    }
    return static_cast<uint16_t>(hi << 8 | lo);
}
