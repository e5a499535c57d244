/*
 * Turns one rovd_sim device argument into a device_options and builds the upload faults it can
 * name. Every fault maker starts from data_fault, which aims the fault at the chunk-th FILE_DATA
 * command, then sets one flag or adds one step to `before`. parse_device_options reads the
 * loopback address up to the first comma, then each comma-separated NAME=VALUE option in turn.
 * FAULT_OPTIONS maps option names to makers taking only a chunk number.
 */
#include "tests/sim/sim_upload_faults.h"

#include <charconv>

#include "platform/net/sock.h"

namespace sim {

namespace {

fault data_fault(int chunk)
{
    fault f;
    f.on_code = SIM_CMD_FILE_DATA;
    f.at = chunk;
    return f;
}

// Takes only a whole non-negative decimal: "" and "7x" fail on the end check, "+5" fails in
// from_chars, and "-3" parses but fails on v < 0.
bool parse_count(std::string_view text, int* out)
{
    int v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < 0)
        return false;
    *out = v;
    return true;
}

using fault_maker = fault (*)(int);

struct fault_option {
    std::string_view name;
    fault_maker make;
};

// Pins the other code so other-reply fits fault_maker's single-argument form.
fault other_reply_8006(int chunk)
{
    return other_reply_before_ack(chunk, 0x8006);
}

constexpr fault_option FAULT_OPTIONS[] = {
    {"withhold-ack", withheld_ack},
    {"close-at", close_mid_file},
    {"other-reply", other_reply_8006},
    {"push-at", push_before_ack},
};

} // namespace

fault withheld_ack(int chunk)
{
    fault f = data_fault(chunk);
    f.silence = true;
    return f;
}

fault close_mid_file(int chunk)
{
    fault f = data_fault(chunk);
    f.close = true;
    return f;
}

fault other_reply_before_ack(int chunk, uint32_t other_code)
{
    fault f = data_fault(chunk);
    step s;
    s.kind = step::frame;
    s.data = payload(other_code, bytes{0x01, 0x02, 0x03});
    f.before.push_back(s);
    return f;
}

fault push_before_ack(int chunk)
{
    fault f = data_fault(chunk);
    step s;
    s.kind = step::push;
    s.file.path = "sim/pushed.txt";
    s.file.content = bytes{'p', 'u', 's', 'h'};
    f.before.push_back(s);
    return f;
}

bool parse_device_options(std::string_view arg, device_options* out, std::string* error)
{
    device_options o;
    size_t comma = arg.find(',');
    // With no comma, substr(0, npos) keeps the whole argument as the address.
    const std::string addr(arg.substr(0, comma));
    if (!parse_ipv4_strict(addr.c_str(), &o.addr) || (o.addr >> 24) != 127) {
        *error = "not a 127.x.y.z address: " + addr;
        return false;
    }
    while (comma != std::string_view::npos) {
        const size_t start = comma + 1;
        comma = arg.find(',', start);
        // A length of npos takes the rest of the argument for the last option.
        const std::string_view opt = arg.substr(start, comma == std::string_view::npos ? comma : comma - start);
        const size_t eq = opt.find('=');
        const std::string_view name = opt.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : opt.substr(eq + 1);
        // A repeated password, new-version or store-ms option simply overwrites the earlier value.
        if (name == "password" && !value.empty()) {
            o.password = std::string(value);
            continue;
        }
        if (name == "new-version" && !value.empty()) {
            o.version_after_restart = std::string(value);
            continue;
        }
        // A bad value does not fail here: "store-ms=20000" misses this branch and the fault loop,
        // so it is reported as an unknown option.
        if (int ms = 0; name == "store-ms" && parse_count(value, &ms) && ms <= 10000) {
            o.store_ms = ms;
            continue;
        }
        // An offset past the image would corrupt nothing: refused.
        if (int at = 0; name == "corrupt-write" && parse_count(value, &at) && at < 6618) {
            o.corrupt_write_at = static_cast<size_t>(at);
            continue;
        }
        bool known = false;
        for (const fault_option& f : FAULT_OPTIONS) {
            int k = 0;
            // Fault options accumulate: "withhold-ack=1,withhold-ack=4" adds two faults. An empty
            // option such as a trailing comma matches no name and is refused.
            if (name == f.name && parse_count(value, &k)) {
                o.faults.push_back(f.make(k));
                known = true;
            }
        }
        if (!known) {
            *error = "unknown option: " + std::string(opt);
            return false;
        }
    }
    *out = std::move(o);
    return true;
}

} // namespace sim
