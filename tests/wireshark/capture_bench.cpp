// The bench monitor's side of the module port, for capture_sessions.
#include <array>
#include <string>
#include <vector>
#include <chrono>
#include <thread>

#include "link/module_port.h"
#include "link/worker_ctx.h"
#include "ops/decode/output_encoding.h"
#include "ops/module/mod_codes.h"
#include "ops/module/module_client.h"
#include "platform/net/sock.h"
#include "tests/sim/sim_monitor_module.h"
#include "tests/wireshark/capture_sessions.h"

using namespace std::chrono_literals;

// The bench module: the info request and answer, then pushed analog values,
// digital inputs and counters, and two outputs from the monitor.
void bench_scenario()
{
    sim::recorder rec;
    sim::monitor_module bench(rec);
    bench.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.main.type = 12;
        st.main.name = "rovd_sim";
        st.main.data_len = 20;
        return 0;
    });
    const ipv4_endpoint at = ipv4_endpoint(DEVICE_ADDR, MODULE_PORT);
    check(bench.start_at(at), "bench module");
    bench.start_stream(
        [](uint64_t seq) -> sim::bytes {
            switch (seq % 3) {
            case 0:
                return sim::mon_values16(sim::mon::PUSH_AI, 0, {1500, -250, 4999, 0x7E});
            case 1:
                return sim::mon_payload(sim::mon::PUSH_DI, {0, 16, 0xA5, 0x01});
            default: {
                sim::bytes d{0, 2};
                sim::put_be32s(d, 123456);
                sim::put_be32s(d, -1);
                return sim::mon_payload(sim::mon::PUSH_COUNTERS, d);
            }
            }
        },
        std::chrono::milliseconds(60));
    int sock = tcp_connect(at, 3);
    check(sock >= 0, "bench connect");
    if (sock >= 0) {
        const uint8_t info[] = {MOD_GET_INFO, 0};
        check(module_send_frame(sock, info, sizeof info) > 0, "info request");
        uint8_t buf[MODULE_REPLY_BUF];
        check(module_wait_reply(sock, MOD_RSP_INFO, buf, module_client_options{3000}) > 0, "info answer");
        // The digital page's outputs: Q01, Q03 and Q64 on, encoded as the page encodes its edits.
        std::array<std::string, 64> dq_texts;
        for (size_t i = 0; i < dq_texts.size(); ++i)
            dq_texts[i] = i == 0 || i == 2 || i == 63 ? '1' : '0';
        const std::array<uint8_t, 8> bitmap = dq_bitmap(dq_texts);
        std::vector<uint8_t> dq{MOD_SET_DQ, 10, 0, 64};
        dq.insert(dq.end(), bitmap.begin(), bitmap.end());
        check(module_send_frame(sock, dq.data(), dq.size()) > 0, "digital outputs");
        // The analog page's outputs "2.000" and "18.000" (x 1000, big-endian).
        std::vector<uint8_t> aq{MOD_SET_AQ, 6, 0, 2};
        for (const char* text : {"2.000", "18.000"}) {
            const auto v = aq_value_milli(text);
            check(v.has_value(), "analog value");
            const auto u = static_cast<uint16_t>(v.value_or(0));
            aq.push_back(static_cast<uint8_t>(u >> 8));
            aq.push_back(static_cast<uint8_t>(u));
        }
        check(module_send_frame(sock, aq.data(), aq.size()) > 0, "analog outputs");
        // Until each kind of push has gone out once after the outputs.
        const uint64_t from = bench.streamed();
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (bench.streamed() < from + 4 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        check(bench.streamed() >= from + 4, "pushes");
        std::this_thread::sleep_for(50ms);
        sock_close(&sock);
    }
    bench.stop_stream();
    bench.stop();
}

