#include "link/local_conn.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "link/reply_deadline.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"

namespace {

// A stop request is noticed within this time even while the device is silent.
constexpr int POLL_SLICE_MS = 100;

// Waits until the socket is readable or the wait's limit passes. 1
// readable, 0 timed out or stopped, -1 poll failed.
int wait_readable(int sock, const reply_deadline& limit, const link_running* running)
{
    for (;;) {
        const int left = limit.remaining_ms();
        if (left <= 0)
            return 0;
        poll_set p;
        p.add(sock);
        const int r = p.wait(std::min(left, POLL_SLICE_MS));
        if (r > 0)
            return 1;
        if (r < 0)
            return -1;
        if (running->load() != 1)
            return 0;
    }
}

} // namespace

link_route link_route_of(uint32_t code)
{
    switch (code) {
    case 0:
    case LINK_CMD_WRITE_CONFIG:
    case LINK_CMD_READ_CONFIG:
    case LINK_CMD_RUN_LINE:
    case LINK_CMD_RESTART:
        return link_route::skip;
    case LINK_CMD_FILE_START:
    case LINK_CMD_FILE_DATA:
    case LINK_CMD_FILE_END:
        return link_route::push;
    default:
        return link_route::reply;
    }
}

local_link_conn::local_link_conn(int sock, link_options options)
    : link_conn(std::move(options)),
      sock_(sock),
      tx_(new uint8_t[LINK_TX_FRAME_BUF]),
      rx_(new uint8_t[LINK_RX_READ_BUF]),
      frame_(new uint8_t[LINK_RX_FRAME_BUF]),
      dec_(frame_.get(), LINK_RX_FRAME_BUF)
{
}

local_link_conn::~local_link_conn()
{
    close();
}

std::unique_ptr<local_link_conn> local_link_conn::connect(const ipv4_endpoint& addr, int seconds,
                                                         const link_options& options)
{
    int s = tcp_connect(addr, seconds);
    if (s < 0)
        return nullptr;
    return std::make_unique<local_link_conn>(s, options);
}

void local_link_conn::close()
{
    if (sock_ > 0)
        sock_close(&sock_);
    sock_ = -1;
}

int local_link_conn::send_frame(const uint8_t* payload, size_t len, const link_running* running)
{
    if (sock_ < 0 || len > LINK_MAX_PAYLOAD || (!payload && len))
        return -1;
    std::lock_guard<std::mutex> g(send_lock_);
    int n = link_frame_encode(payload, len, tx_.get(), LINK_TX_FRAME_BUF);
    if (n < 0)
        return -1;
    int r = sock_send_all(sock_, tx_.get(), static_cast<size_t>(n), running);
    // The frame may have carried a password: leave none of it behind.
    std::memset(tx_.get(), 0, static_cast<size_t>(n));
    return r;
}

int local_link_conn::send_raw(const void* data, size_t len, const link_running* running)
{
    if (sock_ < 0)
        return -1;
    std::lock_guard<std::mutex> g(send_lock_);
    return sock_send_all(sock_, data, len, running);
}

bool local_link_conn::on_frame(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len,
                               const link_running* running)
{
    // The tail of an over-long frame never reaches dispatch: it could look
    // like any reply.
    size_t len = dec_.length();
    if (dec_.overlong() || len == 0)
        return false;
    const uint8_t* payload = frame_.get();
    uint32_t code = link_payload_code(payload, len);
    switch (link_route_of(code)) {
    case link_route::skip:
        return false;
    case link_route::push:
        push_dispatch(push_, payload, len, *this, running);
        return false;
    case link_route::reply:
        break;
    }
    size_t n = std::min(len - LINK_CODE_SIZE, cap);
    std::memcpy(buf, payload + LINK_CODE_SIZE, n);
    if (*out_len > n)
        std::memset(buf + n, 0, *out_len - n); // no bytes of an earlier reply stay behind
    *out_len = n;
    return code == expected;
}

int local_link_conn::wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                                const link_running* running)
{
    if (!buf || !out_len)
        return -1;
    std::memset(buf, 0, cap);
    *out_len = 0;
    if (sock_ < 0 || !running || running->load() != 1)
        return -1;
    // Counted from here, right after the request went out.
    reply_deadline limit(timeout_ms);
    for (;;) {
        while (rx_pos_ < rx_end_) {
            bool ended = false;
            rx_pos_ += dec_.feed(rx_.get() + rx_pos_, rx_end_ - rx_pos_, &ended);
            if (ended && on_frame(expected, buf, cap, out_len, running))
                return 1;
        }
        // A device that never stops sending is readable all the time: the
        // overall deadline is checked before every read, not only by poll.
        if (limit.passed() || wait_readable(sock_, limit, running) <= 0)
            return -1;
        const long n = sock_recv(sock_, rx_.get(), LINK_RX_READ_BUF);
        if (n <= 0)
            return -1;
        rx_pos_ = 0;
        rx_end_ = static_cast<size_t>(n);
        limit.arrived();
        if (running->load() != 1)
            return -1;
    }
}
