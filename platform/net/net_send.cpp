// Sending and waiting on one socket, the same on every system on top of
// its single send and its single wait (net_common.h).
#include "platform/net/net_common.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"

namespace {

// Waits up to `ms` for the event, a signal's interruption retried within
// the one deadline: a wait a signal cut short goes on for what is left of
// ms, not for ms again. 1 ready, 0 the time passed, -1 an error.
int wait_for(int sock, net_event ev, int ms)
{
    if (sock < 0)
        return -1;
    return net_wait_sliced(ms < 0 ? 0 : ms, nullptr,
                           [sock, ev](int slice_ms) { return net_wait_once(sock, ev, slice_ms); });
}

} // namespace

int sock_send_all(int sock, const void* data, size_t len, const std::atomic<int32_t>* running)
{
    if (!running)
        return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    size_t sent = 0;
    while (running->load() == 1) {
        if (sent == len)
            return static_cast<int>(sent);
        const long r = net_send_once(sock, p + sent, len - sent, true);
        if (r > 0) {
            sent += static_cast<size_t>(r);
            continue;
        }
        if (r == NET_INTERRUPTED)
            continue;
        // NET_WOULD_BLOCK here is the send time-out of a blocking socket,
        // not a retry.
        return -1;
    }
    return static_cast<int>(sent);
}

long sock_send_now(int sock, const void* data, size_t len)
{
    if (sock < 0)
        return -1;
    const long n = net_send_once(sock, data, len, false);
    if (n == NET_INTERRUPTED || n == NET_WOULD_BLOCK)
        return SOCK_NOTHING_YET;
    return n < 0 ? -1 : n;
}

int sock_wait_readable(int sock, int ms)
{
    return wait_for(sock, net_event::readable, ms);
}

int sock_wait_writable(int sock, int ms)
{
    return wait_for(sock, net_event::writable, ms);
}
