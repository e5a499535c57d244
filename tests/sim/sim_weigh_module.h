// The simulated device's module port as the weighing page uses it: accepts
// connections on TCP 65528, records every byte and frame it receives, and
// answers the weighing requests from eight channels of its own. Faults for
// the page's edge cases: frames of another type before each answer, an
// answer cut short, or no answer at all. A port that is not started refuses
// connections. Requests and answers are written here from the wire
// description, apart from the tool's code.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>

#include "platform/net/sock.h"
#include "tests/sim/sim_acceptor.h"
#include "tests/sim/sim_codec.h"

namespace sim {

constexpr uint16_t SIM_MODULE_PORT = 65528;

struct weigh_channels {
    std::array<uint32_t, 8> zero{}, full{}, range{}, weight{}, sample{};
    std::array<uint8_t, 8> steady_flag{}, tare{};
    std::array<uint16_t, 8> steady_value{};
    uint8_t sample_count = 8; // the count byte of a samples answer
};

struct weigh_faults {
    int foreign_frames = 0;              // frames of another type sent before each answer
    bytes foreign_frame = {0x21, 0x01, 0x00}; // the payload of each
    std::optional<size_t> cut_answer_to; // the answer payload cut to this many bytes
    bool silent = false;                 // never answers
};

// The answer payload to one request (applying a set to `ch`), or nothing
// for a type that is not a weighing request.
std::optional<bytes> weigh_answer(weigh_channels& ch, const bytes& request);

class weigh_module {
public:
    explicit weigh_module(recorder& rec);
    weigh_module(const weigh_module&) = delete;
    weigh_module& operator=(const weigh_module&) = delete;

    // Listens on the first free loopback address for `key`, or exactly on
    // `addr`. false when it cannot.
    bool start(std::string_view key, uint16_t port = SIM_MODULE_PORT) { return port_.start(key, port); }
    bool start_at(const ipv4_endpoint& addr) { return port_.start_at(addr); }
    // Closes the listener and every connection and joins the threads.
    void stop() { port_.stop(); }
    ipv4_endpoint address() const { return port_.address(); }

    template <class F>
    auto edit(F&& f)
    {
        std::lock_guard<std::mutex> g(mu_);
        return f(channels_, faults_);
    }

private:
    void serve(stream& s, const std::atomic<bool>& stop);

    std::mutex mu_; // channels_ and faults_
    weigh_channels channels_;
    weigh_faults faults_;
    acceptor port_; // last: its threads end before the state goes
};

} // namespace sim
