// What the simulated device's debug console prints for the lines typed into
// it: its version, the RTU debug output switched on and off, its Ethernet
// port and its IP/MAC pair, each as one line the way a device prints them.
// Anything else is answered "unknown command: <line>".
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace sim {

class device;

class console_commands {
public:
    // `host` is the device's IPv4 address (host order), `mac` its MAC address.
    console_commands(device* dev, uint32_t host, const std::array<uint8_t, 6>& mac);

    std::string answer(std::string_view line);
    bool rtu_debug() const { return rtu_debug_.load(); }

private:
    device* dev_;
    uint32_t host_;
    std::array<uint8_t, 6> mac_;
    std::atomic<bool> rtu_debug_{false};
};

// The MAC address the simulated device gives itself at `host`: 02:00 and the address.
std::array<uint8_t, 6> sim_mac_of(uint32_t host);

} // namespace sim
