// The upload commands' faults as ready-made entries of a fault_plan, and the
// per-device options of rovd_sim that set them up: a device that refuses
// the login, withholds the acknowledgement of chunk k, closes the connection
// mid-file, answers with another code's reply first, or pushes a file while
// the tool waits for an acknowledgement.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/sim/sim_command_session.h"

namespace sim {

constexpr uint32_t SIM_CMD_FILE_DATA = 9;

// No reply to the chunk-th (0-based) LINK_CMD_FILE_DATA.
fault withheld_ack(int chunk);
// The connection is closed instead of the chunk-th acknowledgement.
fault close_mid_file(int chunk);
// A reply of `other_code` (e.g. 0x8006) comes before the chunk-th acknowledgement.
fault other_reply_before_ack(int chunk, uint32_t other_code);
// The device pushes a small file before the chunk-th acknowledgement.
fault push_before_ack(int chunk);

// One simulated device of rovd_sim, from an argument
// "127.0.0.3[,password=TEXT][,withhold-ack=K][,close-at=K][,other-reply=K][,push-at=K]
// [,corrupt-write=OFFSET][,new-version=TEXT][,store-ms=MS]" (TEXT: the version
// it reports from its next restart on, as a patched device does; MS: how long
// it takes to answer each settings write, as a device storing its image does).
struct device_options {
    uint32_t addr = 0; // host order, inside 127.0.0.0/8
    std::string password; // empty: no login
    std::optional<size_t> corrupt_write_at; // device_state::corrupt_write_at
    std::string version_after_restart;      // device_state::version_after_restart
    std::vector<fault> faults;
    int store_ms = 0;                       // each settings write answered this much later
};
// false with *error set when the argument is not of that form.
bool parse_device_options(std::string_view arg, device_options* out, std::string* error);

} // namespace sim
