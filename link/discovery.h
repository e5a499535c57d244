// UDP discovery: the datagrams the tool sends (search request, address
// assignment) and the reply a device sends back (device_info, which is also
// the data of LINK_RSP_DEVICE_INFO on the command link).
//
// Every datagram starts with discovery_header: 16 bytes of discovery_magic,
// then a 32-bit little-endian command word. IPv4 addresses inside datagrams
// are in network order (first octet first); everywhere in this code an
// address is a host-order uint32_t (a.b.c.d = a << 24 | ... | d).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "link/link_payload.h"
#include "platform/net/sock.h"

// Devices listen on 55002; the tool's receivers are bound to 55001 and the
// address-assignment datagram leaves from 55003.
constexpr uint16_t DISCOVERY_REPLY_PORT = 55001;
constexpr uint16_t DISCOVERY_DEVICE_PORT = 55002;
constexpr uint16_t DISCOVERY_ASSIGN_PORT = 55003;
constexpr uint16_t SERVER_PORT_DEFAULT = 55555;

constexpr uint32_t DISC_CMD_SEARCH = 0x2355;
constexpr uint32_t DISC_CMD_ASSIGN_IP = 0x093D;
constexpr uint32_t DISC_CMD_ASSIGN_IP_TAP = 0x0951; // sent from a TAP-Windows adapter
constexpr uint32_t DISC_REPLY_INFO = 0x4355;

constexpr size_t DISCOVERY_MAGIC_SIZE = 16;
constexpr size_t DISCOVERY_HEADER_SIZE = 20;
constexpr size_t DISCOVERY_ASSIGN_SIZE = 38;
constexpr size_t DISCOVERY_RECV_SIZE = 1536; // one received datagram at most
constexpr size_t DEVICE_NAME_SIZE = 32;

// Adapters whose label holds this text send the assignment with the TAP word.
constexpr std::string_view DISC_TAP_ADAPTER_LABEL = "TAP-Windows Adapter V9";

using mac_address = std::array<uint8_t, 6>;
using discovery_header = std::array<uint8_t, DISCOVERY_HEADER_SIZE>;
using discovery_search = discovery_header; // the header with DISC_CMD_SEARCH, nothing else
using discovery_assign_ip = std::array<uint8_t, DISCOVERY_ASSIGN_SIZE>;

// 91 78 46 23 D3 AB 00 23 EE 65 E9 C2 1C 20 F3 79: the words 0x23467891,
// 0x2300ABD3, 0xC2E965EE, 0x79F3201C stored little-endian.
extern const std::array<uint8_t, DISCOVERY_MAGIC_SIZE> discovery_magic;
// The assignment always names this MAC; devices still on their factory
// address answer to it.
extern const mac_address DISC_ASSIGN_TARGET_MAC; // C2:46:FF:FF:FF:FF

discovery_header make_discovery_header(uint32_t command);
discovery_search make_discovery_search();
// discovery_assign_ip: header, target MAC (20), new address (26), mask (30),
// gateway (34).
discovery_assign_ip make_discovery_assign_ip(uint32_t command, const mac_address& target, uint32_t new_addr,
                                             uint32_t mask, uint32_t gateway);

// The assignment word an adapter uses, chosen by its label.
uint32_t assign_command_for_label(std::string_view label);
// The address handed to devices behind an adapter: its last octet plus one
// (modulo 256), and 2 where that gives 255 (192.168.1.254 -> 192.168.1.2).
uint32_t assign_new_address(uint32_t adapter_addr);

// device_info, 79 bytes:
//   0 magic (16), 16 DISC_REPLY_INFO (4), 20 IPv4 address (4),
//   24 unused (16), 40 MAC (6), 46 name (32, UTF-8, NUL-terminated),
//   78 unused (1).
struct device_info {
    static constexpr size_t IP_OFFSET = 20;
    static constexpr size_t MAC_OFFSET = 40;
    static constexpr size_t NAME_OFFSET = 46;

    std::array<uint8_t, DEVICE_INFO_SIZE> bytes{};

    uint32_t ipv4() const;
    void set_ipv4(uint32_t addr);
    mac_address mac() const;
    void set_mac(const mac_address& mac);
    // The name read within its 32 bytes: a name without terminator ends at
    // the field's end.
    std::string name() const;
    // Writes the name cut to 31 bytes at a character boundary, zero-padded.
    void set_name(std::string_view utf8);
};

// Reads a datagram as a discovery reply. false (reply dropped) when it is
// shorter than the 20-byte header, its magic differs in any byte or its word
// is not DISC_REPLY_INFO. The first 79 bytes are copied; what a shorter reply
// does not carry reads as zero.
bool parse_discovery_reply(const uint8_t* data, size_t len, device_info* out);
// The data of LINK_RSP_DEVICE_INFO from a device that connected in: taken as
// it is (neither magic nor word checked), zero-filled up to 79 bytes.
device_info device_info_from_bytes(const uint8_t* data, size_t len);

// "%02X:%02X:%02X:%02X:%02X:%02X"
std::string mac_text(const mac_address& mac);
// Reads six hexadecimal fields separated by ':' (one or two digits each, as
// the dialog's "%02X" scan takes them). false when the text is not that.
bool parse_mac_text(std::string_view text, mac_address* out);
// "%d.%d.%d.%d"
std::string ipv4_text(uint32_t addr);

// Sends one discovery_search from `sock` to `dest` (255.255.255.255:55002 by
// default). The send result is not examined: the caller gets 1.
int disc_send_search(int sock, const ipv4_endpoint& dest);
// Opens a UDP socket bound to adapter_addr:from_port with 3 s time-outs,
// sends one discovery_assign_ip with DISC_CMD_ASSIGN_IP (or the TAP word) to
// `dest`, closes it. 1, or -1 when the socket cannot be opened.
int disc_send_assign_ip(uint32_t adapter_addr, const mac_address& target, uint32_t new_addr, uint32_t mask,
                        uint32_t gateway, const ipv4_endpoint& dest, uint16_t from_port);
int disc_send_assign_ip_tap(uint32_t adapter_addr, const mac_address& target, uint32_t new_addr, uint32_t mask,
                            uint32_t gateway, const ipv4_endpoint& dest, uint16_t from_port);
