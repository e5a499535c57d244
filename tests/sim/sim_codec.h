// The simulated device's own frame codec and byte helpers, written apart from
// the tool's so that one misreading of the frame rules cannot hide on both
// sides. Frame: 0x7E, payload with 0x7D/0x7E/0x7F sent as 0x7D (b - 0x7D),
// 0x7F.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sim {

using bytes = std::vector<uint8_t>;

bytes frame_encode(const bytes& payload);

// Decodes one byte at a time; a 0x7D at the end of one read joins the first
// byte of the next.
class frame_decoder {
public:
    // true when the byte ended a frame; its payload is then in frame().
    bool feed(uint8_t b);
    const bytes& frame() const { return done_; }

private:
    bytes cur_, done_;
    bool esc_ = false;
};

void put_le32(bytes& out, uint32_t v);
uint32_t get_le32(const uint8_t* p);
// Code (little-endian) followed by data.
bytes payload(uint32_t code, const bytes& data = {});
bytes payload(uint32_t code, std::string_view text);
bytes concat(std::initializer_list<bytes> parts);

// CRC-16/MODBUS computed bit by bit, returned with its two bytes swapped as
// the tool's checksum routine gives it (the first byte on the wire in the
// high half): "123456789" gives 0x374B.
uint16_t crc16_swapped(const uint8_t* p, size_t n);

} // namespace sim
