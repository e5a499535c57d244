#include "ops/image_ops.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "config/dev_file.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "link/search_view.h"
#include "link/worker_ctx.h"
#include "ops/device_request.h"
#include "ops/password_text.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

// What each operation sends and waits for.
struct op_spec {
    uint32_t command;
    uint32_t reply;
    size_t cap;
    int seconds;
};
constexpr op_spec OP_READ_CONFIG{LINK_CMD_READ_CONFIG, LINK_RSP_READ_CONFIG, LINK_CAP_CONFIG, OPS_IMAGE_SECONDS};
constexpr op_spec OP_WRITE_CONFIG{LINK_CMD_WRITE_CONFIG, LINK_RSP_WRITE_CONFIG, LINK_CAP_CONFIG, OPS_IMAGE_SECONDS};
constexpr op_spec OP_READ_VERSION{LINK_CMD_READ_VERSION, LINK_RSP_READ_VERSION, LINK_CAP_VERSION,
                                  OPS_VERSION_SECONDS};

// One exchange: the request (its code and `data`) and the reply's data,
// in one buffer that holds both.
struct exchange {
    std::vector<uint8_t> buf;
    size_t reply_len = 0;
    int rc = -1;
};

exchange run(const op_spec& spec, const device_record& dev, credentials* creds, const link_running* running,
             const link_options& options, const uint8_t* data = nullptr, size_t data_len = 0)
{
    exchange x;
    x.buf.assign(std::max(spec.cap, LINK_CODE_SIZE + DEVICE_CONFIG_SIZE), 0);
    link_put_u32(x.buf.data(), spec.command);
    if (data_len)
        std::copy(data, data + data_len, x.buf.begin() + LINK_CODE_SIZE);
    x.rc = device_request(dev, creds, x.buf.data(), LINK_CODE_SIZE + data_len, spec.cap, spec.reply, spec.seconds,
                          running, &x.reply_len, options);
    return x;
}

op_result result(bool ok, std::string status)
{
    op_result r;
    r.ok = ok;
    r.status = std::move(status);
    return r;
}

} // namespace

std::string version_text_of(const uint8_t* data, size_t len, size_t cap)
{
    size_t n = std::min(len, cap);
    if (cap > 0 && n >= cap)
        n = cap - 1; // room for the terminator
    return std::string(bounded_cstr(data, n));
}

image_read_result read_image(const device_record& dev, credentials* creds, const link_running* running,
                             const link_options& options)
{
    image_read_result r;
    const exchange x = run(OP_READ_CONFIG, dev, creds, running, options);
    if (x.rc < 0) {
        r.status = OPS_TEXT_READ_FAILED;
        return r;
    }
    // Only the bytes the reply carried count: the buffer may still hold a
    // stray reply of another code behind a short one.
    const size_t n = std::min(x.reply_len, x.buf.size());
    if (dev_file_parse(x.buf.data(), n, &r.image) != dev_read_result::ok) {
        r.image = device_config{};
        r.status = OPS_TEXT_READ_BAD_MAGIC;
        return r;
    }
    r.ok = true;
    r.status = OPS_TEXT_READ_OK;
    return r;
}

op_result write_image(const device_record& dev, const device_config& image, credentials* creds,
                      const link_running* running, const link_options& options)
{
    const exchange x = run(OP_WRITE_CONFIG, dev, creds, running, options, image.raw.data(), DEVICE_CONFIG_SIZE);
    if (x.rc < 0)
        return result(false, OPS_TEXT_WRITE_SEND_FAILED);
    const bool ok = x.reply_len >= 1 && x.buf[0] == 1;
    return result(ok, ok ? OPS_TEXT_WRITE_OK : OPS_TEXT_WRITE_REFUSED);
}

op_result read_version(const device_record& dev, credentials* creds, const link_running* running,
                       const link_options& options)
{
    const exchange x = run(OP_READ_VERSION, dev, creds, running, options);
    if (x.rc < 0)
        return result(false, OPS_TEXT_VERSION_FAILED);
    return result(true, view_text_cut(version_text_of(x.buf.data(), x.reply_len, OP_READ_VERSION.cap),
                                      OPS_VERSION_STATUS_CHARS));
}

op_result reboot(const device_record& dev, credentials* creds, const link_running* running,
                 const link_options& options)
{
    uint8_t buf[LINK_CAP_RESTART_REBOOT] = {};
    link_put_u32(buf, LINK_CMD_RESTART);
    size_t len = 0;
    if (device_request(dev, creds, buf, LINK_CODE_SIZE, sizeof buf, LINK_RSP_RESTART, OPS_REBOOT_SECONDS, running,
                       &len, options) < 0)
        return result(false, OPS_TEXT_REBOOT_SEND_FAILED);
    // A reply without its data byte is no success.
    const bool ok = len >= 1 && buf[0] == 1;
    return result(ok, ok ? OPS_TEXT_REBOOT_OK : OPS_TEXT_REBOOT_FAILED);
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
        const int rc = proto_change_password(*conn, running, data);
        conn->close();
        r.ok = rc == 1;
        r.status = rc == 1 ? OPS_TEXT_PW_OK : (rc == 0 ? OPS_TEXT_PW_REFUSED : OPS_TEXT_PW_FAILED);
    }
    wipe_bytes(data, PASSWORD_CHANGE_DATA_SIZE);
    return r;
}
