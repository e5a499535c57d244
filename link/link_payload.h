// link_payload on the device command port: a 4-byte little-endian code, then
// that code's data. A reply's code is its command's code with LINK_RSP_FLAG
// set. Every multi-byte number in the data is little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/bytes/byte_reader.h"

constexpr uint32_t LINK_RSP_FLAG = 0x8000;

constexpr uint32_t LINK_CMD_WRITE_CONFIG = 5;
constexpr uint32_t LINK_CMD_READ_CONFIG = 6;
constexpr uint32_t LINK_CMD_RUN_LINE = 7;
constexpr uint32_t LINK_CMD_FILE_START = 8;
constexpr uint32_t LINK_CMD_FILE_DATA = 9;
constexpr uint32_t LINK_CMD_FILE_END = 10;
constexpr uint32_t LINK_CMD_RESTART = 11;
constexpr uint32_t LINK_CMD_READ_VERSION = 13;
constexpr uint32_t LINK_CMD_CHANGE_PASSWORD = 15;
constexpr uint32_t LINK_CMD_QUERY_LOGIN = 16;
constexpr uint32_t LINK_CMD_LOGIN = 17;
constexpr uint32_t LINK_CMD_IMAGE_START = 18;
constexpr uint32_t LINK_CMD_IMAGE_DATA = 19;
constexpr uint32_t LINK_CMD_IMAGE_CHECK = 20;
constexpr uint32_t LINK_CMD_DEVICE_INFO = 21;
constexpr uint32_t LINK_CMD_DEBUG = 22;

constexpr uint32_t LINK_RSP_WRITE_CONFIG = LINK_CMD_WRITE_CONFIG | LINK_RSP_FLAG;     // 0x8005
constexpr uint32_t LINK_RSP_READ_CONFIG = LINK_CMD_READ_CONFIG | LINK_RSP_FLAG;       // 0x8006
constexpr uint32_t LINK_RSP_RUN_LINE = LINK_CMD_RUN_LINE | LINK_RSP_FLAG;             // 0x8007
constexpr uint32_t LINK_RSP_FILE_START = LINK_CMD_FILE_START | LINK_RSP_FLAG;         // 0x8008
constexpr uint32_t LINK_RSP_FILE_DATA = LINK_CMD_FILE_DATA | LINK_RSP_FLAG;           // 0x8009
constexpr uint32_t LINK_RSP_FILE_END = LINK_CMD_FILE_END | LINK_RSP_FLAG;             // 0x800A
constexpr uint32_t LINK_RSP_RESTART = LINK_CMD_RESTART | LINK_RSP_FLAG;               // 0x800B
constexpr uint32_t LINK_RSP_READ_VERSION = LINK_CMD_READ_VERSION | LINK_RSP_FLAG;     // 0x800D
constexpr uint32_t LINK_RSP_CHANGE_PASSWORD = LINK_CMD_CHANGE_PASSWORD | LINK_RSP_FLAG; // 0x800F
constexpr uint32_t LINK_RSP_QUERY_LOGIN = LINK_CMD_QUERY_LOGIN | LINK_RSP_FLAG;       // 0x8010
constexpr uint32_t LINK_RSP_LOGIN = LINK_CMD_LOGIN | LINK_RSP_FLAG;                   // 0x8011
constexpr uint32_t LINK_RSP_IMAGE_START = LINK_CMD_IMAGE_START | LINK_RSP_FLAG;       // 0x8012
constexpr uint32_t LINK_RSP_IMAGE_DATA = LINK_CMD_IMAGE_DATA | LINK_RSP_FLAG;         // 0x8013
constexpr uint32_t LINK_RSP_IMAGE_CHECK = LINK_CMD_IMAGE_CHECK | LINK_RSP_FLAG;       // 0x8014
constexpr uint32_t LINK_RSP_DEVICE_INFO = LINK_CMD_DEVICE_INFO | LINK_RSP_FLAG;       // 0x8015
constexpr uint32_t LINK_RSP_DEBUG_TEXT = 0x8016; // streamed by the device after LINK_CMD_DEBUG

// Image kinds of image_check_payload.
constexpr uint32_t IMAGE_KIND_KERNEL = 0xA005;
constexpr uint32_t IMAGE_KIND_BOOT = 0xA006;

// Sizes of the payloads and their fields (payload sizes include the code).
constexpr size_t LINK_CODE_SIZE = 4;
constexpr size_t LINK_PATH_FIELD = 256;          // remote path, NUL-terminated
constexpr size_t FILE_START_DATA_SIZE = 8 + LINK_PATH_FIELD;   // flag, size, path
constexpr size_t FILE_START_PAYLOAD_SIZE = LINK_CODE_SIZE + FILE_START_DATA_SIZE; // 268
constexpr size_t LINK_CHUNK_MAX = 4088;          // file bytes in one file_data_payload
constexpr size_t FILE_DATA_PAYLOAD_MAX = LINK_CODE_SIZE + 4 + LINK_CHUNK_MAX;     // 4096
constexpr size_t IMAGE_CHECK_PAYLOAD_SIZE = LINK_CODE_SIZE + 4 + 2;               // 10
constexpr size_t LINK_PASSWORD_FIELD = 32;       // UTF-8, NUL-terminated, zero-padded
constexpr size_t LOGIN_PAYLOAD_SIZE = LINK_CODE_SIZE + LINK_PASSWORD_FIELD;       // 36
constexpr size_t PASSWORD_CHANGE_DATA_SIZE = 3 * LINK_PASSWORD_FIELD;             // 96
constexpr size_t PASSWORD_CHANGE_PAYLOAD_SIZE = LINK_CODE_SIZE + PASSWORD_CHANGE_DATA_SIZE; // 100
constexpr size_t LINK_RUN_LINE_MAX = 506;        // text bytes of LINK_CMD_RUN_LINE
constexpr size_t LINK_DEBUG_TEXT_MAX = 511;      // text bytes of LINK_CMD_DEBUG
constexpr size_t DEVICE_INFO_SIZE = 79;          // data of LINK_RSP_DEVICE_INFO

// Frame buffers of the command link: one outgoing frame, one read, one decoded
// incoming frame. Any payload up to LINK_MAX_PAYLOAD fits the outgoing buffer
// whatever its content.
constexpr size_t LINK_TX_FRAME_BUF = 32768;
constexpr size_t LINK_RX_READ_BUF = 32768;
constexpr size_t LINK_RX_FRAME_BUF = 16384;
constexpr size_t LINK_MAX_PAYLOAD = 16383;

// Reply capacities (most data bytes the caller takes) of the commands.
constexpr size_t LINK_CAP_CONFIG = 8192;         // WRITE_CONFIG, READ_CONFIG
constexpr size_t LINK_CAP_RUN_LINE = 512;
constexpr size_t LINK_CAP_FILE = 32;             // FILE_START/DATA/END, IMAGE_START/DATA
constexpr size_t LINK_CAP_RESTART_PATCH = 32;
constexpr size_t LINK_CAP_RESTART_REBOOT = 128;
constexpr size_t LINK_CAP_VERSION = 4096;
constexpr size_t LINK_CAP_LOGIN = 512;           // QUERY_LOGIN, LOGIN, CHANGE_PASSWORD
constexpr size_t LINK_CAP_IMAGE_CHECK = 512;

inline void link_put_u32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The four bytes at p, which the caller has checked are there.
inline uint32_t link_get_u32(const uint8_t* p)
{
    return byte_reader(p, 4).le32();
}

// The code of a received payload; a payload of fewer than 4 bytes has none
// and counts as code 0.
inline uint32_t link_payload_code(const uint8_t* payload, size_t len)
{
    return byte_reader(payload, len).le32();
}

// file_start_payload (data of codes 8 and 18): flag, file size, path.
struct file_start_payload {
    uint32_t flag = 0;
    uint32_t size = 0;
    std::string_view path; // bytes before the terminator (into the decoded data)
    bool terminated = false; // a NUL lies within the 256-byte field
};

// Builds the 268-byte payload with `code`. -1 (nothing usable written) when
// the path is 256 bytes or longer or holds a NUL: a cut path names another
// file. Otherwise FILE_START_PAYLOAD_SIZE.
int file_start_encode(uint32_t code, uint32_t flag, uint32_t size, std::string_view path,
                      uint8_t out[FILE_START_PAYLOAD_SIZE]);
// Reads the data behind the code. false when it is shorter than its fixed
// fields (264 bytes).
bool file_start_decode(const uint8_t* data, size_t len, file_start_payload* out);

// file_data_payload (data of codes 9 and 19): n, then n file bytes.
// Builds code + n + bytes (n at most LINK_CHUNK_MAX); the payload length, or -1.
int file_data_encode(uint32_t code, const uint8_t* bytes, size_t n, uint8_t out[FILE_DATA_PAYLOAD_MAX]);
// Reads the data behind the code: false when it has no length field or
// claims more bytes than it carries.
bool file_data_decode(const uint8_t* data, size_t len, const uint8_t** bytes, uint32_t* n);

// image_check_payload (data of code 20): kind, then the crc16_modbus value
// stored little-endian (so its high byte goes first). 10 bytes with the code.
void image_check_encode(uint32_t kind, uint16_t crc, uint8_t out[IMAGE_CHECK_PAYLOAD_SIZE]);

// One 32-byte password field: the UTF-8 text cut to 31 bytes (byte-exact,
// devices compare the bytes), NUL-terminated, zero-padded.
void password_field_fill(std::string_view utf8, uint8_t field[LINK_PASSWORD_FIELD]);
