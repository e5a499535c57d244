/*
 * Plain entry points for single device operations. The four image and command calls each build a
 * throw-away device_session and run one operation on it, so that session's connection closes when
 * the call returns. The password change uses its own fresh connection, to an address checked first
 * by password_target. version_text_of shapes a version reply into the text for the status line.
 */
#include "ops/image_ops.h"

#include <algorithm>
#include <memory>

#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "ops/device_session.h"
#include "ops/password_text.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

std::string version_text_of(const uint8_t* data, size_t len, size_t cap)
{
    // Example: with cap 512, a 512-byte reply gives n = 511 and a 20-byte reply keeps all 20,
    // unless a NUL comes earlier; cap 0 gives an empty text.
    size_t n = std::min(len, cap);
    if (cap > 0 && n >= cap)
        n = cap - 1; // room for the terminator
    return std::string(bounded_cstr(data, n));
}

// Each operation alone is a session of one request: its own connection
// and login, closed when it returns.
image_read_result read_image(const device_record& dev, credentials* creds, const link_running* running,
                             const link_options& options)
{
    return device_session(dev, creds, running, options).read_image();
}

op_result write_image(const device_record& dev, const device_config& image, credentials* creds,
                      const link_running* running, const link_options& options)
{
    return device_session(dev, creds, running, options).write_image(image);
}

op_result read_version(const device_record& dev, credentials* creds, const link_running* running,
                       const link_options& options)
{
    return device_session(dev, creds, running, options).read_version();
}

op_result reboot(const device_record& dev, credentials* creds, const link_running* running,
                 const link_options& options)
{
    return device_session(dev, creds, running, options).reboot();
}

const char* password_target(const std::string& ip_text, uint32_t* addr)
{
    if (ip_text.empty())
        return OPS_TEXT_PW_NO_ADDRESS;
    if (!parse_ipv4_strict(ip_text.c_str(), addr))
        return OPS_TEXT_PW_BAD_ADDRESS;
    return nullptr;
}

op_result change_password(uint32_t addr, uint8_t data[PASSWORD_CHANGE_DATA_SIZE], uint16_t port,
                          int connect_seconds, const link_running* running, const link_options& options)
{
    op_result r;
    std::unique_ptr<local_link_conn> conn =
        local_link_conn::connect(ipv4_endpoint(addr, port), connect_seconds, options);
    if (!conn) {
        r.status = OPS_TEXT_PW_CONNECT_FAILED;
    } else {
        // The connection is closed right after the exchange, whatever its result.
        const int rc = proto_change_password(*conn, running, data);
        conn->close();
        r.ok = rc == 1;
        // 1 is success, 0 the device's refusal, and anything else a failed exchange.
        r.status = rc == 1 ? OPS_TEXT_PW_OK : (rc == 0 ? OPS_TEXT_PW_REFUSED : OPS_TEXT_PW_FAILED);
    }
    // The password bytes are wiped on both paths, including when no connection was made.
    wipe_bytes(data, PASSWORD_CHANGE_DATA_SIZE);
    return r;
}
