/*
 * Builds, checks, loads and saves the simulated settings image. factory_image() starts from zeros,
 * writes the name and the 16-byte signature, then walks factory_fields. Each entry there pairs an
 * offset with a kind that says how its value is encoded. image_is_valid() checks only the size and
 * the signature, and load_image_file() applies that check to a file's contents. save_image_file()
 * hands the bytes to atomic_replace.
 */
#include "tests/sim/sim_factory_image.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/files/files.h"
#include "tests/sim/sim_device.h"

namespace sim {

namespace {

// Later offsets are written as P + n, relative to this section's start; the last one, P + 4734,
// ends 30 bytes before the image's end.
constexpr size_t P = 1852; // start of the PROFINET-IO section

// Format signature at 32..47: four little-endian words.
constexpr uint32_t config_magic[4] = {0xAC467891u, 0x2440ABD3u, 0xC2E935EDu, 0x79F7801Cu};

// One named field of the layout with its factory value.
struct field {
    // kind picks which of value, text_or_ip and count are read; the other members are ignored for
    // that entry.
    enum kind_t { u8, u16, ip, text, fill } kind;
    size_t offset;
    uint32_t value;          // u8, u16; fill: the byte
    const char* text_or_ip;  // text (into a 32-byte field) or dotted IPv4
    size_t count = 0;        // fill: how many bytes
};

// Offsets and factory values of the image layout. Reserved bytes stay 0.
const field factory_fields[] = {
    {field::ip, 50, 0, "192.168.2.98"},
    {field::ip, 54, 0, "255.255.255.0"},
    {field::ip, 58, 0, "192.168.2.1"},
    {field::ip, 63, 0, "192.168.2.1"},
    {field::ip, 67, 0, "8.8.8.8"},
    {field::ip, 72, 0, "192.168.2.200"},
    {field::ip, 76, 0, "192.168.2.220"},
    {field::text, 153, 0, "cmnet"},
    {field::text, 185, 0, "*99#"},
    {field::u8, 298, 1, nullptr},
    {field::u8, 299, 1, nullptr},
    {field::u8, 300, 1, nullptr},
    {field::u16, 301, 60, nullptr},
    {field::text, 306, 0, "RK3XXX"},
    {field::text, 338, 0, "90817263"},
    {field::u8, 370, '0', nullptr},
    {field::u8, 371, '0', nullptr},
    {field::u8, 374, 3, nullptr},
    {field::ip, 377, 0, "192.168.98.1"},
    {field::ip, 381, 0, "255.255.255.0"},
    {field::ip, 385, 0, "192.168.98.1"},
    {field::ip, 390, 0, "192.168.98.1"},
    {field::ip, 394, 0, "8.8.8.8"},
    {field::u8, 398, 1, nullptr},
    {field::ip, 402, 0, "192.168.98.100"},
    {field::ip, 406, 0, "192.168.98.200"},
    {field::text, 416, 0, "DTU"},
    {field::text, 448, 0, "90817263"},
    {field::u8, 660, 2, nullptr},
    {field::u16, 663, 6300, nullptr},
    {field::ip, 666, 0, "192.168.1.22"},
    {field::u16, 702, 5, nullptr},
    {field::u16, 704, 5, nullptr},
    {field::u8, 706, 1, nullptr},
    {field::u8, 707, 1, nullptr},
    {field::ip, 708, 0, "192.168.10.5"},
    {field::ip, 712, 0, "255.255.255.0"},
    {field::ip, 716, 0, "192.168.10.5"},
    {field::ip, 720, 0, "192.168.10.5"},
    {field::ip, 724, 0, "8.8.8.8"},
    {field::u8, 728, 1, nullptr},
    {field::ip, 729, 0, "192.168.10.200"},
    {field::ip, 733, 0, "192.168.10.220"},
    // PROFINET-IO section.
    {field::u8, P + 0, 1, nullptr},
    // COM1, port layout: number, interface, u32 baud, data, stop, parity, u16 sampling, mode.
    {field::u8, P + 1, 1, nullptr},
    {field::u8, P + 2, 2, nullptr},
    {field::u16, P + 3, 9600, nullptr}, // u32 9600: the high half stays 0
    {field::u8, P + 7, 8, nullptr},
    {field::u8, P + 8, 1, nullptr},
    {field::u16, P + 10, 5, nullptr},
    {field::u16, P + 4457, 502, nullptr},
    {field::u8, P + 4459, 2, nullptr},
    {field::u16, P + 4461, 300, nullptr},
    {field::u8, P + 4466, 1, nullptr},
    {field::u16, P + 4470, 5, nullptr},
    {field::u16, P + 4472, 5, nullptr},
    {field::u8, P + 4474, 16, nullptr},
    {field::u8, P + 4475, 14, nullptr},
    {field::u8, P + 4476, 4, nullptr},
    {field::u8, P + 4479, 1, nullptr},
    // COM2 and COM3, the other port layout: number, interface, mode, u32
    // baud, data, stop, parity, u16 sampling.
    {field::u8, P + 4480, 2, nullptr},
    {field::u8, P + 4481, 2, nullptr},
    {field::u16, P + 4483, 9600, nullptr},
    {field::u8, P + 4487, 8, nullptr},
    {field::u8, P + 4488, 1, nullptr},
    {field::u16, P + 4490, 5, nullptr},
    {field::u8, P + 4492, 3, nullptr},
    {field::u8, P + 4493, 2, nullptr},
    {field::u16, P + 4495, 9600, nullptr},
    {field::u8, P + 4499, 8, nullptr},
    {field::u8, P + 4500, 1, nullptr},
    {field::u16, P + 4502, 5, nullptr},
    // Filter coefficients: analog and temperature inputs, then the local
    // expansion modules' (16 per module, 6 modules).
    {field::fill, P + 4504, 5, nullptr, 16},
    {field::fill, P + 4520, 7, nullptr, 16},
    {field::fill, P + 4536, 5, nullptr, 96},
    {field::fill, P + 4632, 7, nullptr, 96},
    {field::u16, P + 4728, 5001, nullptr},
    {field::u16, P + 4730, 5002, nullptr},
    {field::u16, P + 4734, 5003, nullptr},
};

// Every text field is 32 bytes wide, and put_text keeps at least one trailing NUL.
constexpr size_t TEXT_FIELD = 32;

void put_ip(uint8_t* at, const char* dotted)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // A string that does not parse as four numbers leaves the four bytes as they were, zero here;
    // each part keeps only its low 8 bits.
    if (std::sscanf(dotted, "%u.%u.%u.%u", &a, &b, &c, &d) == 4) {
        // Written in dotted order, with the first part at the lowest offset.
        at[0] = static_cast<uint8_t>(a);
        at[1] = static_cast<uint8_t>(b);
        at[2] = static_cast<uint8_t>(c);
        at[3] = static_cast<uint8_t>(d);
    }
}

void put_text(uint8_t* at, const char* text)
{
    // Clearing all 32 bytes first NUL-pads a shorter text; at most 31 bytes are copied, e.g. a
    // 40-character text keeps its first 31.
    std::memset(at, 0, TEXT_FIELD);
    std::memcpy(at, text, std::min(std::strlen(text), TEXT_FIELD - 1));
}

} // namespace

bytes factory_image()
{
    bytes img(DEVICE_IMAGE_SIZE, 0);
    // The name field starts at offset 0 and spans 0..31, directly before the signature.
    put_text(img.data(), FACTORY_IMAGE_NAME);
    // Each signature word is stored little-endian at 32 + 4*i, with byte k taking bits 8k..8k+7,
    // which is what image_is_valid reads back with get_le32.
    for (size_t i = 0; i < 4; ++i)
        for (size_t k = 0; k < 4; ++k)
            img[32 + 4 * i + k] = static_cast<uint8_t>(config_magic[i] >> (8 * k));
    // Fields are written in table order, so a later entry that overlapped an earlier one would
    // win; fill entries cover count bytes.
    for (const field& f : factory_fields) {
        uint8_t* at = img.data() + f.offset;
        switch (f.kind) {
        case field::u8:
            at[0] = static_cast<uint8_t>(f.value);
            break;
        case field::u16:
            // u16 values are written little-endian, e.g. 9600 = 0x2580 gives 0x80 then 0x25.
            at[0] = static_cast<uint8_t>(f.value);
            at[1] = static_cast<uint8_t>(f.value >> 8);
            break;
        case field::ip:
            put_ip(at, f.text_or_ip);
            break;
        case field::text:
            put_text(at, f.text_or_ip);
            break;
        case field::fill:
            std::memset(at, static_cast<int>(f.value), f.count);
            break;
        }
    }
    return img;
}

bool image_is_valid(const bytes& image)
{
    // Only the size and the signature are checked; every other byte may hold anything.
    if (image.size() != DEVICE_IMAGE_SIZE)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (get_le32(image.data() + 32 + 4 * i) != config_magic[i])
            return false;
    return true;
}

bool load_image_file(const std::string& path, bytes* image, std::string* why)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *why = std::strerror(errno);
        return false;
    }
    // Asks for one byte more than the image, so a longer file reads n = 6619 and fails the size
    // check instead of passing truncated.
    bytes b(DEVICE_IMAGE_SIZE + 1);
    const size_t n = std::fread(b.data(), 1, b.size(), f);
    std::fclose(f);
    // A read error or a short file just gives a smaller n, and the message then reports the size
    // rather than the read error.
    b.resize(n);
    // On failure *image is left untouched.
    if (!image_is_valid(b)) {
        *why = n != DEVICE_IMAGE_SIZE ? "not a 6618-byte settings image" : "no settings signature at bytes 32..47";
        return false;
    }
    *image = std::move(b);
    return true;
}

bool save_image_file(const std::string& path, const bytes& image, std::string* why)
{
    // errno is cleared first, so a failure that sets no errno is not reported with a stale code
    // from earlier calls.
    errno = 0;
    // Only a result of exactly 1 counts as written.
    if (atomic_replace(path, image.data(), image.size()) == 1)
        return true;
    *why = errno != 0 ? std::strerror(errno) : "cannot be written";
    return false;
}

} // namespace sim
