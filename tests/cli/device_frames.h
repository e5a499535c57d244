// What the cli tests expect a simulated device to receive or hold: command
// codes used by more than one test, a frame built from a code and its data,
// and a configuration's image bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "config/device_config.h"
#include "tests/sim/sim_codec.h"

namespace clitest {

inline constexpr uint32_t CODE_RESTART = 11;

// A command frame: the code in four bytes, little-endian, then the data.
inline sim::bytes code_frame(uint32_t code, std::string_view data = {}) { return sim::payload(code, data); }

inline sim::bytes bytes_of(const device_config& cfg) { return sim::bytes(cfg.raw.begin(), cfg.raw.end()); }

} // namespace clitest
