// module_payload over link_frame on the module port.
#include "link/module_port.h"

#include <atomic>

#include "link/frame_codec.h"
#include "platform/net/sock.h"

namespace {

constexpr size_t MODULE_FRAME_BUF = 512; // one outgoing frame

} // namespace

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
