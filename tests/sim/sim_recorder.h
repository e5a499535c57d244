// What the simulated device received, for tests to assert on: per
// connection the exact bytes in order, the frames decoded from them and the
// raw acknowledgements read after its own pushes. Shared by every port.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/sim/sim_codec.h"

namespace sim {

struct conn_record {
    std::string port;            // which port took it ("command", ...)
    bytes raw;                   // every byte received, in order
    std::vector<bytes> frames;   // payloads decoded from them, in order
    std::vector<bytes> acks;     // 5-byte raw acks read after pushes (shorter when cut off)
    bool closed = false;         // the peer closed or the device dropped it
};

class recorder {
public:
    // Keeping raw bytes and frames costs memory on long uploads; the
    // benchmark switches it off.
    void set_keep_bytes(bool keep);
    bool keep_bytes() const;

    int begin_conn(const std::string& port);
    void add_raw(int conn, const uint8_t* p, size_t n);
    void add_frame(int conn, const bytes& frame);
    void add_ack(int conn, const bytes& ack);
    void end_conn(int conn);

    std::vector<conn_record> conns() const;
    conn_record conn(int i) const;
    size_t conn_count() const;

    // Across the connections `port` took, in order (every port's when
    // `port` is empty): the frames they received, their bytes, how many.
    std::vector<bytes> frames(const std::string& port = {}) const;
    bytes raw(const std::string& port = {}) const;
    size_t conn_count(const std::string& port) const;

    // Waits (bounded) until pred(conns) holds; false on time-out.
    bool wait_for(const std::function<bool(const std::vector<conn_record>&)>& pred,
                  std::chrono::milliseconds limit) const;

private:
    mutable std::mutex mu_;
    mutable std::condition_variable cv_;
    std::vector<conn_record> conns_;
    bool keep_ = true;
};

} // namespace sim
