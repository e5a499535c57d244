/*
 * Builds the two icon pictures as the complete bytes of BMP files, each held in a fixed-size
 * array. put_u16 and put_u32 store little-endian fields, and put_headers fills the 14-byte file
 * header and the 40-byte info header that both pictures share. Each build function then adds its
 * own colours and pixel rows taken from ICON_ROWS. esi_group_icon and esi_device_icon build their
 * array once, on the first call, into a function-local static and return a reference to it.
 */
#include "export/esi/esi_icons.h"

#include <cstddef>

namespace {

// The picture in stored order (first row = bottom of the picture):
// '.' ground, '#' letter, '+' letter edge.
constexpr const char* ICON_ROWS[ESI_ICON_HEIGHT] = {
    "................", "................", "..#####..####...", "...###+.######..",
    "...###+###..###.", "...###.##....##.", "...###.##+..+##.", "...###.##+..+##.",
    "...###.##....##.", "...###.###..###.", "...###..######..", "..#####..####...",
    "................", "................",
};

// Palette indexes of the group icon: R 0x33 G 0x99 B 0xCC, R 0 G 0x33 B 0xFF,
// R 0x33 G 0x99 B 0xFF in the colour cube.
constexpr uint8_t GROUND_INDEX = 0x3A, LETTER_INDEX = 0x0B, EDGE_INDEX = 0x3B;

// Stores the low 16 bits of v, least significant byte first. Higher bits are dropped.
template <size_t N>
void put_u16(std::array<uint8_t, N>& b, size_t off, uint32_t v)
{
    b[off] = static_cast<uint8_t>(v);
    b[off + 1] = static_cast<uint8_t>(v >> 8);
}

template <size_t N>
void put_u32(std::array<uint8_t, N>& b, size_t off, uint32_t v)
{
    // For example, v = 1302 (0x0516) at offset 2 writes the bytes 0x16, 0x05, 0x00, 0x00.
    put_u16(b, off, v & 0xFFFF);
    put_u16(b, off + 2, v >> 16);
}

// BITMAPFILEHEADER (14 bytes) and BITMAPINFOHEADER (40 bytes).
template <size_t N>
void put_headers(std::array<uint8_t, N>& b, uint32_t pixel_offset, uint16_t bits, uint32_t image_size,
                 uint32_t colours)
{
    b[0] = 'B';
    b[1] = 'M';
    // The file size field is the array size N itself, so the array must hold exactly one whole
    // file.
    put_u32(b, 2, static_cast<uint32_t>(N));
    put_u32(b, 10, pixel_offset);
    // Fields these calls do not write (the reserved bytes 6..9 and the resolution at 38..45) stay
    // zero because the callers value-initialise the array.
    put_u32(b, 14, 40);
    put_u32(b, 18, ESI_ICON_WIDTH);
    put_u32(b, 22, ESI_ICON_HEIGHT); // positive: bottom row first
    put_u16(b, 26, 1);
    put_u16(b, 28, bits);
    put_u32(b, 30, 0); // no compression
    put_u32(b, 34, image_size);
    // Offset 46 is the number of palette colours used and offset 50 the number of important
    // colours; the device icon passes 0 because it has no palette.
    put_u32(b, 46, colours);
    put_u32(b, 50, colours);
}

std::array<uint8_t, ESI_GROUP_ICON_SIZE> build_group_icon()
{
    std::array<uint8_t, ESI_GROUP_ICON_SIZE> b{};
    // The pixel offset is 1078 = 14 + 40 + 256 palette entries of 4 bytes. A 16-pixel row at 8
    // bits is 16 bytes, already a multiple of 4, so rows need no padding and 14 rows make 224
    // bytes.
    put_headers(b, 1078, 8, 224, 256);
    constexpr uint8_t LEVELS[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
    auto entry = [&b](int n, uint8_t r, uint8_t g, uint8_t bl) {
        size_t off = 54 + 4 * static_cast<size_t>(n);
        b[off] = bl;
        b[off + 1] = g;
        b[off + 2] = r;
        b[off + 3] = 0;
    };
    // Entries 0..215 form a 6x6x6 cube: red from n / 36, green from (n / 6) % 6, blue from n % 6.
    // For example, n = 0x3A = 58 gives red 0x33, green 0x99 and blue 0xCC.
    for (int n = 0; n < 216; ++n)
        entry(n, LEVELS[n / 36], LEVELS[(n / 6) % 6], LEVELS[n % 6]);
    for (int k = 0; k < 20; ++k) {
        // A 20-step grey ramp from 0 to 255 fills entries 216..235; k = 1 gives 13 and k = 19
        // gives 255.
        uint8_t grey = static_cast<uint8_t>(k * 255 / 19);
        entry(216 + k, grey, grey, grey);
    }
    // The last 20 entries repeat cube entries 195..214, because n - 41 maps 236 to 195 and 255 to
    // 214.
    for (int n = 236; n < 256; ++n)
        entry(n, LEVELS[(n - 41) / 36], LEVELS[((n - 41) / 6) % 6], LEVELS[(n - 41) % 6]);
    for (int row = 0; row < ESI_ICON_HEIGHT; ++row) {
        for (int col = 0; col < ESI_ICON_WIDTH; ++col) {
            char c = ICON_ROWS[row][col];
            // Each character of ICON_ROWS becomes one palette index, and any character other than
            // '#' or '+' becomes ground. Row 0 is written first, which the positive height makes
            // the bottom row.
            b[1078 + 16 * static_cast<size_t>(row) + static_cast<size_t>(col)] =
                c == '#' ? LETTER_INDEX : c == '+' ? EDGE_INDEX : GROUND_INDEX;
        }
    }
    return b;
}

std::array<uint8_t, ESI_DEVICE_ICON_SIZE> build_device_icon()
{
    std::array<uint8_t, ESI_DEVICE_ICON_SIZE> b{};
    // The pixel data follows the headers directly with no palette. Each row is 16 × 3 = 48 bytes,
    // a multiple of 4, so 14 rows make 672 bytes with no padding.
    put_headers(b, 54, 24, 672, 0);
    for (int row = 0; row < ESI_ICON_HEIGHT; ++row) {
        for (int col = 0; col < ESI_ICON_WIDTH; ++col) {
            bool letter = ICON_ROWS[row][col] != '.';
            // Both '#' and '+' count as letter here, so the device icon has just two colours.
            size_t off = 54 + 48 * static_cast<size_t>(row) + 3 * static_cast<size_t>(col);
            // Pixels are stored blue, green, red: ground is B 0xFF G 0xCC R 0, and letter is B
            // 0xFF G 0 R 0.
            b[off] = 0xFF;                              // B
            b[off + 1] = letter ? 0x00 : 0xCC;          // G
            b[off + 2] = 0x00;                          // R
        }
    }
    return b;
}

} // namespace

const std::array<uint8_t, ESI_GROUP_ICON_SIZE>& esi_group_icon()
{
    // Built on the first call only; every later call returns a reference to the same array.
    static const auto icon = build_group_icon();
    return icon;
}

const std::array<uint8_t, ESI_DEVICE_ICON_SIZE>& esi_device_icon()
{
    static const auto icon = build_device_icon();
    return icon;
}
