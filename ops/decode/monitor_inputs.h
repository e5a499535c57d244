// The input values a decoded frame carries, as numbers: the analog value
// edits (CH01-CH32) and the digital input edits (DI01-DI64) it writes. The
// trend chart and the loopback check read frames through this, so they see
// exactly what the pages show.
#pragma once

#include <array>
#include <optional>

#include "ops/decode/monitor_decoders.h"

struct monitor_inputs {
    std::array<std::optional<double>, 32> ai{};
    std::array<std::optional<int>, 64> di{};
    bool any_ai = false;
    bool any_di = false;
};

// A value text that is not a number leaves its channel unset.
monitor_inputs monitor_inputs_of(const monitor_decode_result& r);
