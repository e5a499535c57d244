#include "ops/device_request.h"

#include "link/command_link.h"
#include "link/remote_conn.h"
#include "link/worker_ctx.h"
#include "platform/net/sock.h"

int device_request(const device_record& dev, credentials* creds, uint8_t* buf, size_t request_len, size_t cap,
                   uint32_t expected, int seconds, const link_running* running, size_t* out_len,
                   const link_options& options)
{
    *out_len = 0;
    if (dev.mode == DEVICE_MODE_REMOTE) {
        // The copy holds the connection object: a search or a reconnect that
        // closes it makes these calls fail, never reach another socket.
        if (!dev.conn)
            return -1;
        if (dev.conn->send_frame(buf, request_len, running) <= 0)
            return -1;
        return proto_wait_reply(*dev.conn, expected, buf, cap, seconds, running, out_len) == 1 ? 1 : -1;
    }
    const ipv4_endpoint addr = ipv4_endpoint(dev.info.ipv4(), LINK_PORT);
    return proto_transact(addr, seconds, creds, buf, request_len, expected, buf, cap, out_len, running, options);
}
