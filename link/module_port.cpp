// module_payload over link_frame on the module port.
#include "link/module_port.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>

#include "link/frame_codec.h"
#include "platform/net/net.h"

namespace {

constexpr size_t MODULE_FRAME_BUF = 512;    // one outgoing frame
constexpr size_t MODULE_READ_BUF = 32768;   // one recv on the module port
constexpr int MODULE_MAX_OTHER_FRAMES = 50; // frames of another type allowed before the reply

// 5,000,000 ms, as the weighing page has always waited; tests shorten it.
std::atomic<int> g_reply_timeout_ms{5000000};

} // namespace

void module_set_reply_timeout_ms(int ms)
{
    g_reply_timeout_ms.store(ms);
}

int module_send_frame(int sock, const uint8_t* payload, size_t len)
{
    uint8_t frame[MODULE_FRAME_BUF];
    int n = link_frame_encode(payload, len, frame, sizeof frame);
    if (n < 0)
        return -1;
    // A short send is continued: a half frame would leave the module waiting
    // for an end byte that never comes.
    const std::atomic<int32_t> running{1};
    return sock_send_all(sock, frame, static_cast<size_t>(n), &running);
}

int module_wait_reply(int sock, uint8_t type, uint8_t* buf)
{
    if (!buf || sock_set_timeouts(sock, g_reply_timeout_ms.load()) != 1)
        return -1;
    std::memset(buf, 0, MODULE_REPLY_BUF);
    link_frame_decoder decoder(buf, MODULE_REPLY_BUF);
    int others = 0;
    uint8_t rx[MODULE_READ_BUF];
    for (;;) {
        ssize_t got = recv(sock, rx, sizeof rx, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return -1;
        size_t off = 0;
        while (off < static_cast<size_t>(got)) {
            bool ended = false;
            off += decoder.feed(rx + off, static_cast<size_t>(got) - off, &ended);
            if (!ended)
                break;
            // An empty frame has no type byte, and an over-long one lost its
            // tail: neither can be the reply, both count against the limit.
            if (decoder.length() > 0 && !decoder.overlong() && buf[0] == type)
                return static_cast<int>(decoder.length());
            if (++others > MODULE_MAX_OTHER_FRAMES)
                return -1;
        }
        // A trailing 0x7D stays in the decoder and joins the next read.
    }
}
