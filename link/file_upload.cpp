/*
 * Drives one upload step at a time on the command link. A start request announces the remote path
 * and size. The data functions then send chunks one by one, each waiting for the device's
 * acknowledgement before the next. File end or image check closes the transfer, and the caller
 * keeps that order. Progress builds up in a local counter that send_chunk updates and posts to the
 * optional sink. Every exchange takes its time-out from conn.options().timeouts and passes
 * `running` through to the link calls.
 */
#include "link/file_upload.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "link/command_link.h"
#include "platform/bytes/crc16.h"
#include "link/link_payload.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"

namespace {

// The reply data is read into a local buffer and dropped; only proto_exchange's result reaches the
// caller.
int start_request(link_conn& conn, const link_running* running, uint32_t cmd, std::string_view remote_path,
                  uint32_t size, int timeout_ms)
{
    uint8_t payload[FILE_START_PAYLOAD_SIZE];
    if (file_start_encode(cmd, 1, size, remote_path, payload) < 0)
        return -1; // never cut: a shorter path is another file
    uint8_t buf[LINK_CAP_FILE];
    size_t len = 0;
    return proto_exchange(conn, payload, sizeof payload, cmd | LINK_RSP_FLAG, buf, sizeof buf, &len, timeout_ms,
                          running);
}

// One chunk out and its acknowledgement in. 1, or -1.
int send_chunk(link_conn& conn, const link_running* running, uint32_t cmd, const uint8_t* bytes, size_t n,
               uint32_t* progress, progress_sink* sink, int timeout_ms)
{
    uint8_t payload[FILE_DATA_PAYLOAD_MAX];
    int len = file_data_encode(cmd, bytes, n, payload);
    if (len < 0 || conn.send_frame(payload, static_cast<size_t>(len), running) <= 0)
        return -1;
    *progress += static_cast<uint32_t>(n);
    // Bytes are counted once the frame is sent, before the acknowledgement arrives. With 4088-byte
    // chunks the count first passes 65536 on the 17th chunk (69496), that whole amount is posted,
    // and the count restarts at zero.
    if (*progress >= FILE_PROGRESS_STEP) {
        if (sink)
            sink->post(WM_FILE_PROGRESS, 0, static_cast<intptr_t>(*progress));
        *progress = 0;
    }
    uint8_t buf[LINK_CAP_FILE];
    size_t got = 0;
    // Only a result of 1 counts as acknowledged; any other wait_reply result becomes -1.
    return conn.wait_reply(cmd | LINK_RSP_FLAG, buf, sizeof buf, &got, timeout_ms, running) == 1 ? 1 : -1;
}

} // namespace

int proto_file_start(link_conn& conn, const link_running* running, std::string_view remote_path, uint32_t size)
{
    return start_request(conn, running, LINK_CMD_FILE_START, remote_path, size, conn.options().timeouts.file_start_ms);
}

int proto_image_start(link_conn& conn, const link_running* running, std::string_view remote_path, uint32_t size)
{
    return start_request(conn, running, LINK_CMD_IMAGE_START, remote_path, size,
                         conn.options().timeouts.image_start_ms);
}

long long proto_file_send(link_conn& conn, const link_running* running, std::string_view local_path,
                          progress_sink* sink)
{
    std::string data;
    if (!read_file_bytes(utf8_path(local_path), &data))
        return -1;
    // Checked once, after the read and before anything is sent: 0 means no chunk went out.
    if (running->load() != 1)
        return 0;
    const int timeout_ms = conn.options().timeouts.file_data_ms;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    long long total = 0;
    uint32_t progress = 0;
    size_t off = 0;
    do { // an empty file is one chunk with n = 0
        // Example: a 10000-byte file goes as 4088, 4088 and 1824. The count never reaches the
        // step, so the single post after the loop carries 10000.
        size_t n = std::min(LINK_CHUNK_MAX, data.size() - off);
        if (send_chunk(conn, running, LINK_CMD_FILE_DATA, bytes + off, n, &progress, sink, timeout_ms) != 1)
            return -1;
        off += n;
        total += static_cast<long long>(n);
        // A stop with bytes left is a failed upload, not a short one.
        if (running->load() != 1 && off < data.size())
            return -1;
    } while (off < data.size());
    // Flushes what stayed below the step; proto_image_send has no such flush.
    if (progress != 0 && sink)
        sink->post(WM_FILE_PROGRESS, 0, static_cast<intptr_t>(progress));
    return total;
}

long long proto_image_send(link_conn& conn, const link_running* running, std::string_view local_path,
                           progress_sink* sink)
{
    int fd = file_open_read(utf8_path(local_path));
    if (fd < 0)
        return -1;
    const int timeout_ms = conn.options().timeouts.image_data_ms;
    uint8_t piece[LINK_CHUNK_MAX];
    long long total = 0;
    uint32_t progress = 0;
    long long result = 0;
    // Each turn checks for a stop, reads one piece, sends it, and ends after a short piece. An
    // 8176-byte file sends two full pieces; the third read returns 0 and the result is 8176.
    for (;;) {
        if (running->load() != 1) {
            result = total == 0 ? 0 : -1; // stopped in the middle: not a whole image
            break;
        }
        long n = file_read_full(fd, piece, sizeof piece);
        if (n < 0) {
            result = -1;
            break;
        }
        if (n == 0) {
            result = total;
            break;
        }
        if (send_chunk(conn, running, LINK_CMD_IMAGE_DATA, piece, static_cast<size_t>(n), &progress, sink,
                       timeout_ms) != 1) {
            result = -1;
            break;
        }
        total += n;
        if (static_cast<size_t>(n) < sizeof piece) {
            result = total;
            break;
        }
    }
    // Every exit from the loop is a break, so the descriptor is closed on each path.
    handle_close(fd);
    return result;
}

int proto_file_end(link_conn& conn, const link_running* running)
{
    uint8_t payload[LINK_CODE_SIZE];
    link_put_u32(payload, LINK_CMD_FILE_END);
    uint8_t buf[LINK_CAP_FILE];
    size_t len = 0;
    return proto_exchange(conn, payload, sizeof payload, LINK_RSP_FILE_END, buf, sizeof buf, &len,
                          conn.options().timeouts.file_end_ms, running);
}

int proto_image_check(link_conn& conn, const link_running* running, uint32_t kind, uint16_t crc)
{
    uint8_t payload[IMAGE_CHECK_PAYLOAD_SIZE];
    image_check_encode(kind, crc, payload);
    uint8_t buf[LINK_CAP_IMAGE_CHECK];
    size_t len = 0;
    return proto_exchange(conn, payload, sizeof payload, LINK_RSP_IMAGE_CHECK, buf, sizeof buf, &len,
                          conn.options().timeouts.image_check_ms, running);
}

int file_crc16(std::string_view local_path, uint16_t* crc)
{
    std::string data;
    // A null crc, an unreadable file or an empty file each give -1 before any CRC is computed.
    if (!crc || !read_file_bytes(utf8_path(local_path), &data) || data.empty())
        return -1;
    *crc = crc16_modbus(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    return 1;
}
