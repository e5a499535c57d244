/*
 * Builds and reads the file-transfer, image-check and password payloads of the command link.
 * Numbers are written little-endian with link_put_u32 and read through byte_reader, whose ok() is
 * checked once after all reads. Encoders fill fixed-size buffers the caller provides. Decoders
 * return views into the caller's data, valid only while that data lives.
 */
#include "link/link_payload.h"

#include <cstring>

int file_start_encode(uint32_t code, uint32_t flag, uint32_t size, std::string_view path,
                      uint8_t out[FILE_START_PAYLOAD_SIZE])
{
    // The path field is 256 bytes with its terminator; a path that does not
    // fit, or that a NUL would end early, would name another file.
    if (path.size() >= LINK_PATH_FIELD || path.find('\0') != std::string_view::npos)
        return -1;
    // Zeroing first leaves the path field NUL-terminated and zero-padded: a 10-byte path fills
    // bytes 12..21 and leaves 22..267 zero.
    std::memset(out, 0, FILE_START_PAYLOAD_SIZE);
    link_put_u32(out, code);
    link_put_u32(out + 4, flag);
    link_put_u32(out + 8, size);
    std::memcpy(out + 12, path.data(), path.size());
    return static_cast<int>(FILE_START_PAYLOAD_SIZE);
}

bool file_start_decode(const uint8_t* data, size_t len, file_start_payload* out)
{
    byte_reader in(data, len);
    const uint32_t flag = in.le32();
    const uint32_t size = in.le32();
    const std::string_view field = in.chars(LINK_PATH_FIELD);
    if (!in.ok())
        return false;
    out->flag = flag;
    out->size = size;
    // With no NUL, nul is npos, so the path takes the whole 256-byte field and terminated stays
    // false.
    const size_t nul = field.find('\0');
    out->terminated = nul != std::string_view::npos;
    out->path = field.substr(0, nul);
    return true;
}

int file_data_encode(uint32_t code, const uint8_t* bytes, size_t n, uint8_t out[FILE_DATA_PAYLOAD_MAX])
{
    // n of 0 is accepted even with null bytes, giving an 8-byte payload.
    if (n > LINK_CHUNK_MAX || (n > 0 && !bytes))
        return -1;
    link_put_u32(out, code);
    link_put_u32(out + 4, static_cast<uint32_t>(n));
    if (n)
        std::memcpy(out + 8, bytes, n);
    return static_cast<int>(8 + n);
}

bool file_data_decode(const uint8_t* data, size_t len, const uint8_t** bytes, uint32_t* n)
{
    byte_reader in(data, len);
    const uint32_t claimed = in.le32();
    const std::span<const uint8_t> carried = in.bytes(claimed);
    if (!in.ok())
        return false;
    *bytes = carried.data();
    *n = claimed;
    return true;
}

void image_check_encode(uint32_t kind, uint16_t crc, uint8_t out[IMAGE_CHECK_PAYLOAD_SIZE])
{
    link_put_u32(out, LINK_CMD_IMAGE_CHECK);
    link_put_u32(out + 4, kind);
    // The crc goes low byte first at bytes 8 and 9.
    out[8] = static_cast<uint8_t>(crc);
    out[9] = static_cast<uint8_t>(crc >> 8);
}

void password_field_fill(std::string_view utf8, uint8_t field[LINK_PASSWORD_FIELD])
{
    std::memset(field, 0, LINK_PASSWORD_FIELD);
    // At most 31 bytes are copied, so the field always keeps a zero terminator.
    size_t n = utf8.size() < LINK_PASSWORD_FIELD - 1 ? utf8.size() : LINK_PASSWORD_FIELD - 1;
    std::memcpy(field, utf8.data(), n);
}
