// The simulated module as the bench monitor sees it on TCP 65528: records
// every byte and frame it receives, answers the monitor's requests from a
// module of its own (info of settable length, sub-module info, samples,
// thermocouple type), pushes frames to its connections once or as a steady
// stream, and injects the faults the monitor's edge cases need (raw bytes,
// frames of other types before an answer, silence, early close). The same
// class serves as a reference device on an address of its own.
//
// Replies are scripted per request type: a fixed reply payload or a
// callback; a script replaces the built-in answer for its type. Requests and
// answers are written here from the wire description, apart from the
// monitor's code (the sim has its own codec).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/sock.h"
#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_codec.h"

namespace sim {

constexpr uint16_t SIM_MONITOR_PORT = 65528;

// Module-port types the simulated module knows (monitor side).
namespace mon {
constexpr uint8_t GET_INFO = 11, SET_DQ = 17, SET_AQ = 18, SET_AQ_CAL = 22, SET_AI_CAL = 23, SET_SUB_DQ = 26,
                  SET_SUB_AQ = 27, SET_SUB_AQ_CAL = 32, SET_SUB_AI_CAL = 33, GET_SUB_INFO = 35, GET_SAMPLES = 45,
                  CAL_AMPLIFIER = 49, GET_SUB_SAMPLES = 50, CAL_SUB_AMPLIFIER = 51, SET_SUB_TC = 57,
                  GET_SUB_TC = 58, SET_AQ32 = 59;
constexpr uint8_t RSP_INFO = 139, PUSH_DI = 142, PUSH_AI = 143, PUSH_TEMPERATURE = 144, PUSH_SUB_DI = 156,
                  PUSH_SUB_AI = 157, PUSH_SUB_TEMPERATURE = 158, RSP_SUB_INFO = 163, PUSH_PI = 167,
                  PUSH_COUNTERS = 168, RSP_SAMPLES = 173, RSP_WEIGHTS = 174, RSP_SUB_SAMPLES = 178,
                  RSP_SUB_TC = 186;
} // namespace mon

// Payload builders (type, length byte = data size, data).
bytes mon_payload(uint8_t type, const bytes& data);
void put_be16(bytes& b, int16_t v);
void put_be32s(bytes& b, int32_t v);
// Values frames: first, count, then int16 (or int32) values; sub forms add m-1, 1 in front.
bytes mon_values16(uint8_t type, uint8_t first, const std::vector<int16_t>& values);
bytes mon_values32(uint8_t type, uint8_t first, const std::vector<int32_t>& values);
bytes mon_sub_values16(uint8_t type, int module, uint8_t first, const std::vector<int16_t>& values);
bytes mon_sub_values32(uint8_t type, int module, uint8_t first, const std::vector<int32_t>& values);

// The module with its outputs wired back to its inputs (a loopback plug):
// each digital or analog output request sets the outputs, and the module
// answers with a digital input frame and an analog values frame that show
// them on the wired inputs. Faults to inject: an input stuck at a level, an
// analog input read with an offset, an analog input left out of every frame.
struct mon_loopback {
    bool on = false;
    std::vector<std::pair<int, int>> digital; // Q (0-based) -> DI (0-based)
    std::vector<std::pair<int, int>> analog;  // AQ -> CH, raw values x 1000 as sent
    int stuck_di = -1;                        // DI that always reads stuck_level
    int stuck_level = 1;
    int offset_ai = -1; // CH that reads offset_raw more than its output
    int16_t offset_raw = 500;
    int silent_ai = -1; // CH never sent
    std::array<uint8_t, 8> dq{};         // the outputs as last set
    std::array<int16_t, 32> aq{};
    // The two frames the inputs show now.
    std::vector<bytes> frames() const;
    // Applies an output request (SET_DQ, SET_AQ); true when it was one.
    bool apply(const bytes& request);
};

// The module's own answers.
struct mon_module_info {
    uint8_t type = 12;
    std::array<uint8_t, 8> slot_codes{1, 0, 2, 0, 3, 0, 0, 0}; // I1, Q1, I2, Q2, I3, Q3, I4, Q4
    std::string version = "123";                           // three characters
    std::string name;                                      // UTF-8, sent when data_len >= 13
    int data_len = 12;                                     // 9..: the answer's data length
};
struct mon_state {
    mon_module_info main;
    std::array<mon_module_info, 6> subs{}; // M1..M6 (data_len counts like MOD_RSP_SUB_INFO: 11, 14)
    std::array<int32_t, 32> samples{};     // the samples answer values (x 100000)
    uint8_t sample_count = 32;
    std::array<uint8_t, 6> tc_index{};     // per sub-module, set by SET_SUB_TC
    mon_loopback loopback;
};

// Faults for the monitor's edge cases.
struct mon_faults {
    bool silent = false;      // never answers (pushes still go out)
    int foreign_frames = 0;   // frames of another type sent before each answer
    bytes foreign_frame = mon_payload(mon::PUSH_DI, {0, 0});
    int close_after_requests = -1; // >= 0: the connection closes after this many requests
};

class monitor_module {
public:
    // Scripted reply: the payloads to send (none: stay silent) for a request.
    using reply_fn = std::function<std::vector<bytes>(const bytes& request)>;

    explicit monitor_module(recorder& rec);
    ~monitor_module();
    monitor_module(const monitor_module&) = delete;
    monitor_module& operator=(const monitor_module&) = delete;

    bool start(std::string_view key, uint16_t port = SIM_MONITOR_PORT);
    bool start_at(const ipv4_endpoint& addr);
    void stop();
    ipv4_endpoint address() const { return port_.address(); }

    // Scripted replies by request type (a script wins over the built-in answer).
    void set_reply(uint8_t request_type, bytes reply_payload);
    void set_reply_fn(uint8_t request_type, reply_fn fn);
    void clear_reply(uint8_t request_type);

    template <class F>
    auto edit(F&& f)
    {
        std::lock_guard<std::mutex> g(mu_);
        return f(state_, faults_);
    }

    // Connections open now; waits (bounded) until at least n are.
    size_t open_connections() const;
    bool wait_connections(size_t n, std::chrono::milliseconds limit) const;

    // Sends to every open connection: one framed payload, or raw bytes as
    // they stand (in the given segments, each one send). false when no
    // connection took it.
    bool push(const bytes& payload);
    bool push_raw(const std::vector<bytes>& segments);
    // A steady stream of framed payloads to every connection, one every
    // `period` (zero: as fast as the socket takes them), until stopped.
    // make(seq) builds frame number seq; sent_at(seq) is called right before
    // it is sent (the benchmark's clock).
    void start_stream(std::function<bytes(uint64_t seq)> make, std::chrono::microseconds period,
                      std::function<void(uint64_t seq)> sent_at = {});
    void stop_stream();
    uint64_t streamed() const { return streamed_.load(); }
    // Closes every open connection now (the monitor sees the module go).
    void close_connections();

    // The loopback module's I/O cycle, as real modules run it: while it
    // runs, an output request only sets the outputs (no frames answer it),
    // and once a cycle (each period drawn from [min, max]) the module pushes
    // its input frames, which show the outputs as they stood `lag` before
    // that push. So the inputs follow a request only at the first push at
    // least `lag` after the module took it, and a push sent just before the
    // module took a request still shows the outputs before it.
    void start_io_cycle(std::chrono::milliseconds min, std::chrono::milliseconds max,
                        std::chrono::milliseconds lag = std::chrono::milliseconds(0));
    void stop_io_cycle();
    uint64_t io_cycles() const { return cycles_.load(); }

    // The built-in answer to one request (applying sets to the state), or
    // nothing for a request the module does not answer.
    static std::optional<bytes> answer(mon_state& st, const bytes& request);

private:
    class session;
    std::unique_ptr<acceptor::connection> make_session(int sock);
    std::vector<std::shared_ptr<session>> sessions() const;
    void stream_loop();
    void cycle_loop(std::chrono::milliseconds min, std::chrono::milliseconds max, std::chrono::milliseconds lag);

    recorder& rec_;
    mutable std::mutex mu_; // state_, faults_, scripts_
    mon_state state_;
    mon_faults faults_;
    std::map<uint8_t, reply_fn> scripts_;

    mutable std::mutex sess_mu_;
    mutable std::condition_variable sess_cv_;
    std::list<std::weak_ptr<session>> sessions_;

    std::mutex stream_mu_;
    std::function<bytes(uint64_t)> stream_make_;
    std::function<void(uint64_t)> stream_sent_at_;
    std::chrono::microseconds stream_period_{0};
    std::atomic<bool> stream_stop_{true};
    std::atomic<uint64_t> streamed_{0};
    std::thread stream_thread_;

    // The I/O cycle: the outputs as each request left them, by when the
    // module took it (under mu_); the first entry is the state at `lag` ago.
    struct output_state {
        std::chrono::steady_clock::time_point at;
        std::array<uint8_t, 8> dq{};
        std::array<int16_t, 32> aq{};
    };
    std::vector<output_state> outputs_;
    std::atomic<bool> cycle_on_{false};
    std::atomic<bool> cycle_stop_{true};
    std::atomic<uint64_t> cycles_{0};
    std::thread cycle_thread_;

    acceptor port_; // last: its threads end before the state goes
};

} // namespace sim
