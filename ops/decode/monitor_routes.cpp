#include "ops/decode/monitor_routes.h"

#include "ops/module/mod_codes.h"

namespace {

using decoder = monitor_decode_result (*)(const uint8_t*, size_t, const monitor_decode_state&);

enum class gate : uint8_t {
    none,         // the decoder applies its own checks
    main_only,    // "Main" selected
    selected_sub, // data byte 0 + 1 is the selected module
};

struct route {
    uint8_t type;
    gate g;
    decoder fn;
};

constexpr route ROUTES[] = {
    {MOD_RSP_INFO, gate::main_only, monitor_on_info},
    {MOD_PUSH_DI, gate::main_only, monitor_on_di_bits},
    {MOD_PUSH_AI, gate::none, monitor_on_ai_values},
    {MOD_RSP_WEIGHTS, gate::none, monitor_on_ai_values},
    {MOD_PUSH_TEMPERATURE, gate::none, monitor_on_temperatures},
    {MOD_PUSH_SUB_DI, gate::selected_sub, monitor_on_sub_di_bits},
    {MOD_PUSH_SUB_AI, gate::none, monitor_on_sub_ai_values},
    {MOD_PUSH_SUB_TEMPERATURE, gate::none, monitor_on_sub_temperatures},
    {MOD_RSP_SUB_INFO, gate::selected_sub, monitor_on_sub_info},
    {MOD_PUSH_PI_STATE, gate::main_only, monitor_on_pi_bits},
    {MOD_PUSH_COUNTERS, gate::main_only, monitor_on_counters},
    {MOD_RSP_SAMPLES, gate::none, monitor_on_samples},
    {MOD_RSP_SUB_SAMPLES, gate::none, monitor_on_sub_samples},
    {MOD_RSP_SUB_TC_TYPE, gate::none, monitor_on_tc_type},
};

} // namespace

monitor_decode_result monitor_decode_frame(const uint8_t* frame, size_t len, const monitor_decode_state& s)
{
    // The length byte counts the data: a frame is its data plus the type and
    // length bytes, so frames under 2 bytes never pass.
    if (len < 2 || len != static_cast<size_t>(frame[1]) + 2)
        return {};
    for (const route& r : ROUTES) {
        if (r.type != frame[0])
            continue;
        if (r.g == gate::main_only && s.selected != 0)
            return {};
        if (r.g == gate::selected_sub && (len < 3 || frame[2] + 1 != s.selected))
            return {};
        return r.fn(frame, len, s);
    }
    return {};
}
