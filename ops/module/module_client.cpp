/*
 * Reads module-port replies out of a socket and lets another thread cut a worker's request short.
 * module_wait_reply feeds each read through a link_frame_decoder into the caller's buffer and
 * returns at the first frame of the wanted type. It gives up on a silence limit, an overall
 * deadline or a count of other frames; the weighing overload derives all three limits from one
 * reply time-out. module_call_stop shares one socket, under one mutex, between a worker that
 * publishes and closes it and a thread that stops it.
 */
#include "ops/module/module_client.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/net/sock.h"
#include "platform/net/net_stream.h"

namespace {

constexpr size_t MODULE_READ_BUF = 32768; // one read of a reply wait
constexpr int OVERALL_FACTOR = 4;

using clock_type = std::chrono::steady_clock;

int ms_until(clock_type::time_point t, clock_type::time_point now)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
    // Clamps to 0 once the deadline has passed, which ends the wait, and caps far deadlines at
    // 2^30 ms so the cast to int cannot overflow.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

bool is_reply(const uint8_t* f, size_t len, uint8_t type, bool length_checked)
{
    // An empty frame has no type byte: it is never the reply (a cleared
    // buffer would otherwise "match" type 0).
    if (len == 0 || f[0] != type)
        return false;
    // With length_checked, a payload of type 182 and length byte 8 must be exactly 10 bytes long;
    // 9 or 11 bytes count as another frame.
    return !length_checked || (len >= 2 && len == static_cast<size_t>(f[1]) + 2);
}

} // namespace

module_wait_limits module_weigh_wait_limits(const module_client_options& opts)
{
    const int ms = opts.reply_timeout_ms;
    module_wait_limits l;
    l.arrival_ms = ms;
    // Saturates rather than overflows: 5000 ms gives an overall 20000 ms, while anything above
    // INT32_MAX / 4 gives INT32_MAX.
    l.overall_ms = ms > INT32_MAX / OVERALL_FACTOR ? INT32_MAX : ms * OVERALL_FACTOR;
    l.socket_timeout_ms = ms;
    return l;
}

int module_wait_reply(int sock, uint8_t type, uint8_t* buf, const module_client_options& opts)
{
    return module_wait_reply(sock, type, buf, module_weigh_wait_limits(opts));
}

int module_wait_reply(int sock, uint8_t type, uint8_t* buf, const module_wait_limits& limits)
{
    if (!buf || sock < 0)
        return -1;
    if (limits.socket_timeout_ms > 0 && sock_set_timeouts(sock, limits.socket_timeout_ms) != 1)
        return -1;
    std::memset(buf, 0, MODULE_REPLY_BUF);
    link_frame_decoder decoder(buf, MODULE_REPLY_BUF);
    const auto start = clock_type::now();
    const auto overall = start + std::chrono::milliseconds(std::max(limits.overall_ms, 0));
    auto arrival = start + std::chrono::milliseconds(std::max(limits.arrival_ms, 0));
    int others = 0;
    uint8_t rx[MODULE_READ_BUF];
    for (;;) {
        const auto now = clock_type::now();
        const int wait_ms = ms_until(std::min(arrival, overall), now);
        if (wait_ms == 0)
            return -1;
        const int ready = sock_wait_readable(sock, wait_ms);
        if (ready <= 0)
            return -1;
        const long got = sock_recv(sock, rx, sizeof rx);
        if (got <= 0)
            return -1;
        // Only the silence limit restarts after a read; the overall deadline stays fixed from the
        // start.
        arrival = clock_type::now() + std::chrono::milliseconds(std::max(limits.arrival_ms, 0));
        size_t off = 0;
        while (off < static_cast<size_t>(got)) {
            bool ended = false;
            // feed returns the bytes it consumed up to a frame end; without an end it took the
            // rest of this read, so the loop moves on to the next read.
            off += decoder.feed(rx + off, static_cast<size_t>(got) - off, &ended);
            if (!ended)
                break;
            // An over-long frame lost its tail: it is never the reply.
            if (!decoder.overlong() && is_reply(buf, decoder.length(), type, limits.length_checked))
                return static_cast<int>(decoder.length());
            if (++others > MODULE_MAX_OTHER_FRAMES)
                return -1;
        }
        // A trailing 0x7D stays in the decoder and joins the next read.
    }
}

void module_call_stop::stop()
{
    std::lock_guard<std::mutex> g(mu_);
    stopped_ = true;
    if (sock_ >= 0)
        sock_shutdown(sock_);
}

bool module_call_stop::publish(int sock)
{
    std::lock_guard<std::mutex> g(mu_);
    if (stopped_.load()) {
        sock_close(&sock);
        return false;
    }
    sock_ = sock;
    return true;
}

void module_call_stop::close()
{
    std::lock_guard<std::mutex> g(mu_);
    sock_close(&sock_);
}
