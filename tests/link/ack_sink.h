// A connection for the push handlers without a socket: what they send (their
// acknowledgements) goes to a list; frames and replies are refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "link/link_conn.h"

namespace linktest {

class ack_sink final : public link_conn {
public:
    explicit ack_sink(link_options options = {}) : link_conn(std::move(options)) {}
    int send_frame(const uint8_t*, size_t, const link_running*) override { return -1; }
    int send_raw(const void* data, size_t len, const link_running*) override
    {
        const auto* p = static_cast<const uint8_t*>(data);
        acks.emplace_back(p, p + len);
        return static_cast<int>(len);
    }
    int wait_reply(uint32_t, uint8_t*, size_t, size_t*, int, const link_running*) override { return -1; }
    int socket() const override { return -1; }
    std::vector<std::vector<uint8_t>> acks;
};

} // namespace linktest
