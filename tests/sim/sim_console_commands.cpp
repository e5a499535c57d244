/*
 * Answers the debug console's text commands, matching each line exactly, and prints the device's
 * IPv4 address and MAC address as text. The version is read from the device each time; address and
 * MAC are fixed at construction.
 */
#include "tests/sim/sim_console_commands.h"

#include <cstdio>

#include "tests/sim/sim_device.h"

namespace sim {

namespace {

std::string ipv4_text(uint32_t a)
{
    char t[16];
    std::snprintf(t, sizeof t, "%u.%u.%u.%u", unsigned(a >> 24), unsigned((a >> 16) & 0xFF), unsigned((a >> 8) & 0xFF),
                  unsigned(a & 0xFF));
    return t;
}

std::string mac_text(const std::array<uint8_t, 6>& m)
{
    char t[18];
    std::snprintf(t, sizeof t, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return t;
}

} // namespace

std::array<uint8_t, 6> sim_mac_of(uint32_t host)
{
    // Host 0x7F000001 gives 02:00:7F:00:00:01.
    return {0x02, 0x00, static_cast<uint8_t>(host >> 24), static_cast<uint8_t>(host >> 16), static_cast<uint8_t>(host >> 8),
            static_cast<uint8_t>(host)};
}

console_commands::console_commands(device* dev, uint32_t host, const std::array<uint8_t, 6>& mac)
    : dev_(dev), host_(host), mac_(mac)
{
}

std::string console_commands::answer(std::string_view line)
{
    if (line == "ver")
        return dev_->snapshot().version + "\n";
    if (line == "enmodbusdug") {
        // Atomic, so rtu_debug() reads it without a lock.
        rtu_debug_ = true;
        return "modbus rtu debug: on\n";
    }
    if (line == "dismodbusdug") {
        rtu_debug_ = false;
        return "modbus rtu debug: off\n";
    }
    if (line == "printf_ethernet_info")
        return "eth0: link up 100M full-duplex, ip " + ipv4_text(host_) + " mask 255.0.0.0 gw 0.0.0.0\n";
    if (line == "printf_arp_info")
        return "ip " + ipv4_text(host_) + " mac " + mac_text(mac_) + "\n";
    // Lines are compared as given, so trailing spaces make a command unknown.
    return "unknown command: " + std::string(line) + "\n";
}

} // namespace sim
