/*
 * Runs a device job's requests through one connection. Each operation builds its request with
 * run(), which puts the command code and data in one buffer and hands it to request(). request()
 * opens the connection on first use through open(): connect and login for a Local device, the kept
 * connection for a Remote one. It then runs one exchange with a wait in milliseconds. Every
 * failure goes through fail(), which records the reason and drops the local connection; failure_
 * then turns away each later open() and request. The four operations turn the exchange's rc and
 * reply bytes into their status texts.
 */
#include "ops/device_session.h"

#include <algorithm>
#include <vector>

#include "config/dev_file.h"
#include "link/command_link.h"
#include "link/local_conn.h"
#include "link/remote_conn.h"
#include "link/worker_ctx.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

// What each operation sends and waits for.
struct op_spec {
    // The command code that run() writes at the start of the request buffer.
    uint32_t command;
    // The reply code request() passes on as the one it expects; a reply of another code is no
    // success.
    uint32_t reply;
    // Reply capacity: run() sizes the buffer to at least this, and proto_exchange receives at most
    // this many bytes.
    size_t cap;
    // The connect and reply wait in seconds; request() turns it into milliseconds.
    int seconds;
};
// Reading and writing the image share the image wait and the config capacity; the write's buffer
// grows past cap when the code plus the image is longer.
constexpr op_spec OP_READ_CONFIG{LINK_CMD_READ_CONFIG, LINK_RSP_READ_CONFIG, LINK_CAP_CONFIG, OPS_IMAGE_SECONDS};
constexpr op_spec OP_WRITE_CONFIG{LINK_CMD_WRITE_CONFIG, LINK_RSP_WRITE_CONFIG, LINK_CAP_CONFIG, OPS_IMAGE_SECONDS};
constexpr op_spec OP_READ_VERSION{LINK_CMD_READ_VERSION, LINK_RSP_READ_VERSION, LINK_CAP_VERSION,
                                  OPS_VERSION_SECONDS};
constexpr op_spec OP_RESTART{LINK_CMD_RESTART, LINK_RSP_RESTART, LINK_CAP_RESTART_REBOOT, OPS_REBOOT_SECONDS};

// One exchange: the request (its code and `data`) and the reply's data,
// in one buffer that holds both.
struct exchange {
    // Holds the outgoing request first, then the reply's data, written over it from buf[0].
    std::vector<uint8_t> buf;
    // Bytes of reply data reported; stays 0 when the request failed, since request() clears it
    // before anything else.
    size_t reply_len = 0;
    // 1 on a matched reply, -1 on any failure, and -1 until request() has run.
    int rc = -1;
};

// Builds code then `data` in a zero-filled buffer of max(cap, code size + data_len) bytes, so the
// same buffer can take the reply. Example: with a 4-byte code, cap 16 and 20 data bytes, the
// buffer is 24 bytes.
exchange run(device_session& s, const op_spec& spec, const uint8_t* data = nullptr, size_t data_len = 0)
{
    exchange x;
    x.buf.assign(std::max(spec.cap, LINK_CODE_SIZE + data_len), 0);
    link_put_u32(x.buf.data(), spec.command);
    // Requests without data (read, version, restart) pass null data, so only a nonzero length
    // copies.
    if (data_len)
        std::copy(data, data + data_len, x.buf.begin() + LINK_CODE_SIZE);
    // The request length counts the code and the data only, not the zero padding up to cap.
    x.rc = s.request(x.buf.data(), LINK_CODE_SIZE + data_len, spec.cap, spec.reply, spec.seconds, &x.reply_len);
    return x;
}

op_result result(bool ok, std::string status)
{
    op_result r;
    r.ok = ok;
    r.status = std::move(status);
    return r;
}

// A reply without its data byte is no success.
bool says_yes(const exchange& x) { return x.reply_len >= 1 && x.buf[0] == 1; }

} // namespace

device_session::device_session(const device_record& dev, credentials* creds, const link_running* running,
                               const link_options& options)
    : dev_(dev), creds_(creds), running_(running), options_(options)
{
}

device_session::~device_session() = default;

// Destroys only a connection this session opened; a Remote device's connection is held by dev_ and
// is left as it is.
void device_session::fail(session_failure why)
{
    failure_ = why;
    local_.reset();
}

void device_session::close()
{
    // An earlier failure reason is kept; otherwise a failure is recorded, so open() refuses from
    // now on.
    if (failure_ == session_failure::none)
        failure_ = session_failure::exchange;
    local_.reset();
}

bool device_session::connected() const
{
    if (failure_ != session_failure::none)
        return false;
    // A Remote device counts as connected while its kept connection exists, a Local one only while
    // this session holds one; any recorded failure outweighs both.
    return dev_.mode == DEVICE_MODE_REMOTE ? dev_.conn != nullptr : local_ != nullptr;
}

link_conn* device_session::open(int seconds)
{
    if (failure_ != session_failure::none)
        return nullptr;
    if (dev_.mode == DEVICE_MODE_REMOTE) {
        // The copy holds the connection object: a search or a reconnect that
        // closes it makes these calls fail, never reach another socket.
        if (!dev_.conn)
            fail(session_failure::connect);
        return dev_.conn.get();
    }
    // opened_ makes the connect happen at most once: after a first attempt the session either
    // holds local_ or has failed and returned above.
    if (opened_)
        return local_.get();
    opened_ = true;
    // The connect wait is the first request's `seconds`; later requests reuse this connection.
    local_ = local_link_conn::connect(ipv4_endpoint(dev_.info.ipv4(), LINK_PORT), seconds, options_);
    if (!local_) {
        fail(session_failure::connect);
        return nullptr;
    }
    // A login result of 0 or below ends the session; only a positive result lets requests through.
    if (device_login(*local_, creds_, running_) <= 0) {
        fail(session_failure::login);
        return nullptr;
    }
    return local_.get();
}

int device_session::request(uint8_t* buf, size_t request_len, size_t cap, uint32_t expected, int seconds,
                            size_t* out_len)
{
    *out_len = 0;
    link_conn* conn = open(seconds);
    if (!conn)
        return -1;
    // Example: 5 seconds gives 5000 ms; milliseconds above 0x7FFFFFFF are capped there, so the
    // cast to int cannot wrap.
    const long long ms = static_cast<long long>(seconds) * 1000;
    // Sends the first request_len bytes of buf and receives into the same buffer, up to cap bytes;
    // only a result of 1 is success.
    if (proto_exchange(*conn, buf, request_len, expected, buf, cap, out_len,
                       ms > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(ms), running_) == 1)
        return 1;
    // Any result other than 1 ends the session through fail().
    fail(session_failure::exchange);
    return -1;
}

image_read_result device_session::read_image()
{
    image_read_result r;
    const exchange x = run(*this, OP_READ_CONFIG);
    if (x.rc < 0) {
        r.status = OPS_TEXT_READ_FAILED;
        return r;
    }
    // Only the bytes the reply carried count: the buffer may still hold a
    // stray reply of another code behind a short one.
    const size_t n = std::min(x.reply_len, x.buf.size());
    // A failed parse resets the image to a default device_config, so a half-filled image is not
    // returned on this path.
    if (dev_file_parse(x.buf.data(), n, &r.image) != dev_read_result::ok) {
        r.image = device_config{};
        r.status = OPS_TEXT_READ_BAD_MAGIC;
        return r;
    }
    r.ok = true;
    r.status = OPS_TEXT_READ_OK;
    return r;
}

op_result device_session::write_image(const device_config& image)
{
    const exchange x = run(*this, OP_WRITE_CONFIG, image.raw.data(), DEVICE_CONFIG_SIZE);
    if (x.rc < 0)
        return result(false, OPS_TEXT_WRITE_SEND_FAILED);
    // A matched reply counts as refused unless it carries a first data byte equal to 1.
    const bool ok = says_yes(x);
    return result(ok, ok ? OPS_TEXT_WRITE_OK : OPS_TEXT_WRITE_REFUSED);
}

op_result device_session::read_version()
{
    const exchange x = run(*this, OP_READ_VERSION);
    if (x.rc < 0)
        return result(false, OPS_TEXT_VERSION_FAILED);
    // Success needs only a matched reply. The text is the reply's data up to its first NUL, at
    // most cap-1 bytes, then passed through view_text_cut with OPS_VERSION_STATUS_CHARS.
    return result(true, view_text_cut(version_text_of(x.buf.data(), x.reply_len, OP_READ_VERSION.cap),
                                      OPS_VERSION_STATUS_CHARS));
}

op_result device_session::reboot()
{
    const exchange x = run(*this, OP_RESTART);
    if (x.rc < 0)
        return result(false, OPS_TEXT_REBOOT_SEND_FAILED);
    const bool ok = says_yes(x);
    return result(ok, ok ? OPS_TEXT_REBOOT_OK : OPS_TEXT_REBOOT_FAILED);
}
