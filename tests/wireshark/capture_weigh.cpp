// The weighing page's side of the module port, for capture_sessions.
#include <vector>

#include "link/module_port.h"
#include "link/worker_ctx.h"
#include "platform/net/sock.h"
#include "tests/wireshark/capture_sessions.h"
#include "ops/module/module_client.h"
#include "ops/module/weigh_requests.h"
#include "tests/sim/sim_weigh_module.h"

// The weighing page's requests, each on a connection of its own as the page
// makes them. The page itself (Qt) is not needed for its bytes: its request
// builders are compiled in.
void module_scenario()
{
    sim::recorder rec;
    sim::weigh_module module(rec);
    module.edit([](sim::weigh_channels& c, sim::weigh_faults&) {
        for (uint32_t i = 0; i < 8; ++i) {
            c.weight[i] = 1000 * (i + 1);
            c.sample[i] = 50000 + i;
            c.steady_flag[i] = static_cast<uint8_t>(i % 2);
        }
        c.zero[0] = 1;
        c.full[0] = 5000;
        c.sample_count = 4;
        return 0;
    });
    const ipv4_endpoint at = ipv4_endpoint(DEVICE_ADDR, MODULE_PORT);
    check(module.start_at(at), "module port");
    const module_client_options module_opts{3000};
    // Built by the weighing page's own request builders.
    const std::vector<mod_payload> requests = {
        weigh_set_request(MOD_SET_RANGE, 0, weigh_value_kind::u32, 70000),
        weigh_channel_request(MOD_GET_CALIBRATION, 0),
        weigh_all_request(MOD_GET_WEIGHTS),
        weigh_all_request(MOD_GET_SAMPLES),
        weigh_set_request(MOD_SET_TARE, 2, weigh_value_kind::tare, 5),
        weigh_set_request(MOD_SET_STEADY_VALUE, 0, weigh_value_kind::steady16, 70000),
        weigh_all_request(MOD_GET_STEADY_STATE),
        weigh_steady_value_request(0),
    };
    for (const auto& rq : requests) {
        int sock = tcp_connect(at, 3);
        check(sock >= 0, "module connect");
        if (sock < 0)
            continue;
        if (module_send_frame(sock, rq.data(), rq.size()) <= 0) {
            check(false, "module send");
        } else {
            uint8_t buf[MODULE_REPLY_BUF];
            check(module_wait_reply(sock, static_cast<uint8_t>(rq[0] | MOD_RSP_FLAG), buf, module_opts) > 0,
                  "module answer");
        }
        sock_close(&sock);
    }
    module.stop();
}

