#include "link/worker_ctx.h"

#include "platform/net/sock.h"

void worker_ctx::clear()
{
    // sock_close acts only on a stored value above 0, so a context that was
    // zeroed or already cleared is left alone.
    sock_close(&sock);
    sock_close(&second_sock);
    for (int& s : sock_slots) {
        sock_close(&s);
        s = -1;
    }
    sock = -1;
    second_sock = -1;
    state.store(WORKER_ENDED);
    ready.store(0);
    owner = nullptr;
    local = ipv4_endpoint{};
    peer = ipv4_endpoint{};
    sender = ipv4_endpoint{};
}
