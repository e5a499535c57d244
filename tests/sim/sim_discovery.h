// The simulated device's discovery side: a UDP responder on port 55002
// that records every datagram it receives (search requests, address
// assignments, anything else) and answers each search request with one
// reply per identity it answers for, to the request's sender. Each identity
// carries the faults its reply should have. The datagram layouts are
// written here from the wire description, apart from the tool's code.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/net/sock.h"
#include "tests/sim/sim_codec.h"

namespace sim {

constexpr uint16_t SIM_DISCOVERY_PORT = 55002;
constexpr uint32_t SIM_DISC_SEARCH = 0x2355;
constexpr uint32_t SIM_DISC_ASSIGN = 0x093D;
constexpr uint32_t SIM_DISC_ASSIGN_TAP = 0x0951;
constexpr uint32_t SIM_DISC_REPLY = 0x4355;

// The 16 magic bytes every discovery datagram starts with.
extern const std::array<uint8_t, 16> disc_magic;

// One device the responder answers for, with the faults of its reply.
struct disc_identity {
    std::array<uint8_t, 6> mac{};
    uint32_t ip = 0;     // host order
    std::string name;    // written into the 32-byte field as it is (not cut)
    bytes name_field;    // when not empty: the exact 32 bytes (e.g. without NUL)

    size_t length = 79;                 // bytes of the reply sent (short or padded)
    int corrupt_magic_byte = -1;        // that byte of the magic is flipped
    std::optional<uint32_t> word;       // sent in place of the reply word
    int copies = 1;                     // the same reply this many times
    int delay_ms = 0;                   // before replying
    bool broadcast = false;             // to 255.255.255.255:<sender port> (inside a namespace only)
    bool takes_assignment = false;      // an address assignment gives it the address assigned
};

// The reply bytes an identity sends.
bytes disc_reply_bytes(const disc_identity& id);
// The 20-byte header with `word`.
bytes disc_header(uint32_t word);

struct disc_datagram {
    ipv4_endpoint from{};
    bytes data;
    uint32_t word() const; // 0 when shorter than the header or the magic differs
};

class disc_responder {
public:
    disc_responder() = default;
    ~disc_responder();
    disc_responder(const disc_responder&) = delete;
    disc_responder& operator=(const disc_responder&) = delete;

    // Binds exactly `addr` and starts answering. false when the bind fails.
    bool start(const ipv4_endpoint& addr);
    // Binds the first free 127.0.a.b for `key` at `port` (0: a port of the
    // system's choosing, for a test that tells the tool where to send; no
    // other program's responder shares it, even where the system widens the
    // bind to all addresses, as Wine does).
    bool start(std::string_view key, uint16_t port = SIM_DISCOVERY_PORT);
    void stop();
    ipv4_endpoint address() const { return addr_; }

    void add_identity(const disc_identity& id);
    void clear_identities();

    std::vector<disc_datagram> received() const;
    // Datagrams received with a valid magic and this word.
    size_t count(uint32_t word) const;
    // Waits (bounded) until pred(received) holds.
    bool wait_for(const std::function<bool(const std::vector<disc_datagram>&)>& pred,
                  std::chrono::milliseconds limit) const;

private:
    struct pending {
        std::chrono::steady_clock::time_point due;
        ipv4_endpoint to;
        bytes data;
    };
    bool start_bound(const ipv4_endpoint& addr, bool* address_taken);
    void run();
    void answer(const ipv4_endpoint& from, std::vector<pending>* out);

    int sock_ = -1;
    ipv4_endpoint addr_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<disc_identity> ids_;
    std::vector<disc_datagram> got_;
};

} // namespace sim
