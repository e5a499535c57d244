// File and image uploads on the command link: start, data chunks of up to
// 4088 bytes each acknowledged by the device, end / check; progress goes to
// a sink as WM_FILE_PROGRESS (wParam 0, lParam the bytes since the last post).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "link/link_conn.h"

constexpr unsigned WM_FILE_PROGRESS = 0x4D1;
constexpr uint32_t FILE_PROGRESS_STEP = 65536; // bytes between two posts

// Where upload progress goes: the window layer posts it to the progress
// window; tests record it.
class progress_sink {
public:
    virtual ~progress_sink() = default;
    virtual void post(unsigned msg, uintptr_t wparam, intptr_t lparam) = 0;
};

// LINK_CMD_FILE_START / LINK_CMD_IMAGE_START with flag 1, the size and the
// remote path (UTF-8, shorter than 256 bytes: a longer one is refused, -1).
int proto_file_start(link_conn& conn, const link_running* running, std::string_view remote_path, uint32_t size);
int proto_image_start(link_conn& conn, const link_running* running, std::string_view remote_path, uint32_t size);

// Sends the local file (read whole) in LINK_CMD_FILE_DATA chunks, waiting
// for LINK_RSP_FILE_DATA after each; an empty file is one chunk with n = 0.
// Posts progress each time 65536 or more bytes went out, and once for the
// rest. File bytes sent, 0 when *running was not 1 at the start, -1 when the
// file cannot be read or a send or an acknowledgement fails. `sink` may be null.
// Local paths here are UTF-8 text.
long long proto_file_send(link_conn& conn, const link_running* running, std::string_view local_path,
                          progress_sink* sink);
// Streams the local file in LINK_CMD_IMAGE_DATA pieces, waiting for
// LINK_RSP_IMAGE_DATA after each; a piece shorter than 4088 bytes ends it,
// an empty file sends nothing. Posts progress like proto_file_send but not
// for the rest at the end. Bytes sent, or -1 as proto_file_send.
long long proto_image_send(link_conn& conn, const link_running* running, std::string_view local_path,
                           progress_sink* sink);

// LINK_CMD_FILE_END, waiting for its reply. 1 / -1.
int proto_file_end(link_conn& conn, const link_running* running);
// LINK_CMD_IMAGE_CHECK with the kind and the CRC. 1 / -1.
int proto_image_check(link_conn& conn, const link_running* running, uint32_t kind, uint16_t crc);

// crc16_modbus of the whole local file. 1, or -1 when it is empty or cannot
// be read whole.
int file_crc16(std::string_view local_path, uint16_t* crc);
