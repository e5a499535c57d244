// What the simulated device writes to its debug output once a console is
// connected: on the debug port (plain text) or, after the start word, on the
// command connection (the segments are then wire bytes, usually frames of
// LINK_RSP_DEBUG_TEXT, cut wherever a test needs).
#pragma once

#include <cstdint>
#include <vector>

#include "tests/sim/sim_codec.h"

namespace sim {

struct debug_script {
    std::vector<bytes> segments; // one send each
    int gap_ms = 20;             // pause behind each segment, so each is read alone
    uint64_t flood_bytes = 0;    // then this many bytes of text lines, as fast as the peer takes them
    bool close_after = false;    // the device closes the connection once all is out
};

} // namespace sim
