#include "link/proto_requests.h"

#include <cstring>

#include "link/command_link.h"
#include "link/frame_codec.h"
#include "link/link_timeouts.h"
#include "platform/bytes/wipe.h"

namespace {

// Sends the bare code and waits for its reply.
int bare_request(link_conn& conn, uint32_t cmd, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                 const link_running* running)
{
    uint8_t payload[LINK_CODE_SIZE];
    link_put_u32(payload, cmd);
    return proto_exchange(conn, payload, sizeof payload, cmd | LINK_RSP_FLAG, buf, cap, out_len, timeout_ms,
                          running);
}

// A reply judged by its first byte: the byte, or -1 when the reply failed or
// is empty (an empty reply carries no verdict).
int first_byte(int exchange_result, const uint8_t* buf, size_t len)
{
    return exchange_result == 1 && len >= 1 ? buf[0] : -1;
}

// 1 for byte 1, 0 for byte 0, -1 for anything else.
int yes_no(int byte)
{
    return byte == 1 ? 1 : byte == 0 ? 0 : -1;
}

// Frame bytes of a payload: start, end, and two bytes for each stuffed one.
size_t framed_size(const uint8_t* p, size_t n)
{
    size_t total = 2, i = 0;
    while (i < n) {
        size_t run = link_frame_plain_run(p + i, n - i);
        total += run;
        i += run;
        if (i < n) {
            total += 2;
            ++i;
        }
    }
    return total;
}

// Code plus text, for the two text commands.
int text_payload(uint32_t cmd, std::string_view text, size_t max, uint8_t* out)
{
    // A cut line would run a different command: refuse it whole.
    if (text.size() > max)
        return -1;
    link_put_u32(out, cmd);
    std::memcpy(out + LINK_CODE_SIZE, text.data(), text.size());
    return static_cast<int>(LINK_CODE_SIZE + text.size());
}

// Sends password fields and judges the reply's first byte (1 yes, 0 no).
// The payload is wiped as soon as it went out.
int send_secret(link_conn& conn, const link_running* running, uint32_t cmd, const uint8_t* data, size_t n,
                int timeout_ms)
{
    uint8_t payload[PASSWORD_CHANGE_PAYLOAD_SIZE];
    link_put_u32(payload, cmd);
    std::memcpy(payload + LINK_CODE_SIZE, data, n);
    int sent = conn.send_frame(payload, LINK_CODE_SIZE + n, running);
    wipe_secret(payload, sizeof payload);
    if (sent <= 0)
        return -1;
    uint8_t buf[LINK_CAP_LOGIN];
    size_t len = 0;
    int r = conn.wait_reply(cmd | LINK_RSP_FLAG, buf, sizeof buf, &len, timeout_ms, running);
    return yes_no(first_byte(r, buf, len));
}

} // namespace

int proto_query_login(link_conn& conn, const link_running* running)
{
    uint8_t buf[LINK_CAP_LOGIN];
    size_t len = 0;
    int r = bare_request(conn, LINK_CMD_QUERY_LOGIN, buf, sizeof buf, &len, conn.options().timeouts.query_login_ms,
                         running);
    return yes_no(first_byte(r, buf, len));
}

int proto_send_password(link_conn& conn, const link_running* running, const uint8_t field[LINK_PASSWORD_FIELD])
{
    return send_secret(conn, running, LINK_CMD_LOGIN, field, LINK_PASSWORD_FIELD, conn.options().timeouts.login_ms);
}

int proto_change_password(link_conn& conn, const link_running* running,
                          const uint8_t data[PASSWORD_CHANGE_DATA_SIZE])
{
    return send_secret(conn, running, LINK_CMD_CHANGE_PASSWORD, data, PASSWORD_CHANGE_DATA_SIZE,
                       conn.options().timeouts.change_password_ms);
}

int proto_restart(link_conn& conn, const link_running* running)
{
    uint8_t buf[LINK_CAP_RESTART_PATCH];
    size_t len = 0;
    int r = bare_request(conn, LINK_CMD_RESTART, buf, sizeof buf, &len, conn.options().timeouts.restart_ms, running);
    return first_byte(r, buf, len) == 1 ? 1 : -1;
}

int proto_get_device_info(link_conn& conn, const link_running* running, uint8_t info[DEVICE_INFO_SIZE])
{
    // Other replies are copied into the wait's buffer too; the record only
    // ever receives the device-info reply.
    uint8_t scratch[DEVICE_INFO_SIZE];
    size_t len = 0;
    if (bare_request(conn, LINK_CMD_DEVICE_INFO, scratch, sizeof scratch, &len, conn.options().timeouts.device_info_ms,
                     running) != 1)
        return -1;
    std::memset(info, 0, DEVICE_INFO_SIZE);
    std::memcpy(info, scratch, len);
    return 1;
}

int proto_run_line(link_conn& conn, const link_running* running, std::string_view line)
{
    uint8_t payload[LINK_CODE_SIZE + LINK_RUN_LINE_MAX];
    int n = text_payload(LINK_CMD_RUN_LINE, line, LINK_RUN_LINE_MAX, payload);
    if (n < 0)
        return -1;
    uint8_t buf[LINK_CAP_RUN_LINE];
    size_t len = 0;
    return proto_exchange(conn, payload, static_cast<size_t>(n), LINK_RSP_RUN_LINE, buf, sizeof buf, &len,
                          conn.options().timeouts.run_line_ms, running);
}

int proto_send_debug(link_conn& conn, const link_running* running, std::string_view text)
{
    uint8_t payload[LINK_CODE_SIZE + LINK_DEBUG_TEXT_MAX];
    int n = text_payload(LINK_CMD_DEBUG, text, LINK_DEBUG_TEXT_MAX, payload);
    if (n < 0)
        return -1;
    int sent = conn.send_frame(payload, static_cast<size_t>(n), running);
    return sent > 0 && static_cast<size_t>(sent) == framed_size(payload, static_cast<size_t>(n)) ? 1 : -1;
}
