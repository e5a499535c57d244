#include "link/worker_ctx.h"

#include "platform/net/sock.h"

void worker_ctx::clear()
{
    // sock_close acts only on a stored value above 0, so a context that was
    // zeroed or already cleared is left alone.
    sock_close(&sock);
    sock = -1;
    state.store(WORKER_ENDED);
    peer = ipv4_endpoint{};
}
