/*
 * Builds and parses the discovery datagrams and reads the fields of device_info. Every datagram
 * starts with the 16-byte discovery_magic and a 32-bit command word. The assign-address datagram
 * adds the target MAC and three addresses written first octet first, and is sent from a
 * short-lived UDP socket bound to the chosen adapter. parse_discovery_reply checks the magic and
 * the word before copying at most DEVICE_INFO_SIZE bytes into a device_info, whose accessors read
 * fields at fixed offsets.
 */
#include "link/discovery.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/bytes/byte_reader.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

// parse_discovery_reply compares this byte for byte with the start of each datagram.
const std::array<uint8_t, DISCOVERY_MAGIC_SIZE> discovery_magic = {
    0x91, 0x78, 0x46, 0x23, 0xD3, 0xAB, 0x00, 0x23, 0xEE, 0x65, 0xE9, 0xC2, 0x1C, 0x20, 0xF3, 0x79,
};

const mac_address DISC_ASSIGN_TARGET_MAC = {0xC2, 0x46, 0xFF, 0xFF, 0xFF, 0xFF};

namespace {

// Addresses go into datagrams first octet first.
void put_ipv4(uint8_t* p, uint32_t addr)
{
    p[0] = static_cast<uint8_t>(addr >> 24);
    p[1] = static_cast<uint8_t>(addr >> 16);
    p[2] = static_cast<uint8_t>(addr >> 8);
    p[3] = static_cast<uint8_t>(addr);
}

uint32_t get_ipv4(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

int send_assign(uint32_t command, uint32_t adapter_addr, const mac_address& target, uint32_t new_addr,
                uint32_t mask, uint32_t gateway, const ipv4_endpoint& dest, uint16_t from_port)
{
    // Binding to the adapter's address and from_port makes the datagram leave from that adapter.
    int sock = udp_open_bound(ipv4_endpoint(adapter_addr, from_port), 3);
    if (sock < 0)
        return -1;
    const discovery_assign_ip d = make_discovery_assign_ip(command, target, new_addr, mask, gateway);
    // The send result is not checked, so 1 means only that the socket opened.
    sock_sendto(sock, d.data(), d.size(), dest);
    sock_close(&sock);
    return 1;
}

} // namespace

discovery_header make_discovery_header(uint32_t command)
{
    discovery_header h{};
    std::copy(discovery_magic.begin(), discovery_magic.end(), h.begin());
    link_put_u32(h.data() + DISCOVERY_MAGIC_SIZE, command);
    return h;
}

discovery_search make_discovery_search()
{
    return make_discovery_header(DISC_CMD_SEARCH);
}

discovery_assign_ip make_discovery_assign_ip(uint32_t command, const mac_address& target, uint32_t new_addr,
                                             uint32_t mask, uint32_t gateway)
{
    // Layout: the 20-byte header (magic plus word), the MAC at 20 to 25, then the new address at
    // 26, the mask at 30 and the gateway at 34; d starts zeroed, so any other bytes are zero.
    discovery_assign_ip d{};
    const discovery_header h = make_discovery_header(command);
    std::copy(h.begin(), h.end(), d.begin());
    std::copy(target.begin(), target.end(), d.begin() + 20);
    put_ipv4(d.data() + 26, new_addr);
    put_ipv4(d.data() + 30, mask);
    put_ipv4(d.data() + 34, gateway);
    return d;
}

uint32_t assign_command_for_label(std::string_view label)
{
    // The tap command is picked when DISC_TAP_ADAPTER_LABEL appears anywhere in the label.
    return label.find(DISC_TAP_ADAPTER_LABEL) != std::string_view::npos ? DISC_CMD_ASSIGN_IP_TAP
                                                                        : DISC_CMD_ASSIGN_IP;
}

uint32_t assign_new_address(uint32_t adapter_addr)
{
    uint32_t last = (adapter_addr + 1) & 0xFF;
    if (last == 255)
        last = 2;
    return (adapter_addr & 0xFFFFFF00u) | last;
}

uint32_t device_info::ipv4() const
{
    // The field is stored first octet first; the value returned is in host order.
    return get_ipv4(bytes.data() + IP_OFFSET);
}

void device_info::set_ipv4(uint32_t addr)
{
    put_ipv4(bytes.data() + IP_OFFSET, addr);
}

mac_address device_info::mac() const
{
    mac_address m{};
    std::copy_n(bytes.begin() + MAC_OFFSET, m.size(), m.begin());
    return m;
}

void device_info::set_mac(const mac_address& mac)
{
    std::copy(mac.begin(), mac.end(), bytes.begin() + MAC_OFFSET);
}

std::string device_info::name() const
{
    return std::string(bounded_cstr(bytes.data() + NAME_OFFSET, DEVICE_NAME_SIZE));
}

void device_info::set_name(std::string_view utf8)
{
    uint8_t* field = bytes.data() + NAME_OFFSET;
    std::memset(field, 0, DEVICE_NAME_SIZE);
    // The input is cut at its first NUL and then to DEVICE_NAME_SIZE - 1 bytes, so the zeroed
    // field keeps at least one trailing zero.
    const size_t n = utf8_cut_length(utf8.substr(0, utf8.find('\0')), DEVICE_NAME_SIZE - 1);
    std::memcpy(field, utf8.data(), n);
}

bool parse_discovery_reply(const uint8_t* data, size_t len, device_info* out)
{
    // The magic and the word are checked on the header alone; a datagram too
    // short to hold them cannot be a reply.
    byte_reader in(data, len);
    const std::span<const uint8_t> magic = in.bytes(DISCOVERY_MAGIC_SIZE);
    // Both reads happen before the reader's ok() is checked, so one check covers a datagram too
    // short for either.
    const uint32_t word = in.le32();
    if (!out || !in.ok())
        return false;
    if (!std::equal(discovery_magic.begin(), discovery_magic.end(), magic.begin()))
        return false;
    if (word != DISC_REPLY_INFO)
        return false;
    *out = device_info_from_bytes(data, len);
    return true;
}

device_info device_info_from_bytes(const uint8_t* data, size_t len)
{
    device_info info;
    // A shorter input leaves the remaining bytes as device_info holds them by default, and a
    // longer one is cut at DEVICE_INFO_SIZE.
    if (data)
        std::copy_n(data, std::min(len, DEVICE_INFO_SIZE), info.bytes.begin());
    return info;
}

std::string mac_text(const mac_address& mac)
{
    // 18 bytes hold the 17 characters of "XX:XX:XX:XX:XX:XX" plus the terminator.
    char buf[18];
    std::snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return buf;
}

bool parse_mac_text(std::string_view text, mac_address* out)
{
    return c_parse_mac(text, out);
}

std::string ipv4_text(uint32_t addr)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", addr >> 24, (addr >> 16) & 0xFF, (addr >> 8) & 0xFF, addr & 0xFF);
    return buf;
}

int disc_send_search(int sock, const ipv4_endpoint& dest)
{
    const discovery_search s = make_discovery_search();
    // The send result is not checked; the call always returns 1.
    sock_sendto(sock, s.data(), s.size(), dest);
    return 1;
}

int disc_send_assign_ip(uint32_t adapter_addr, const mac_address& target, uint32_t new_addr, uint32_t mask,
                        uint32_t gateway, const ipv4_endpoint& dest, uint16_t from_port)
{
    // The two assign senders differ only in the command word they pass.
    return send_assign(DISC_CMD_ASSIGN_IP, adapter_addr, target, new_addr, mask, gateway, dest, from_port);
}

int disc_send_assign_ip_tap(uint32_t adapter_addr, const mac_address& target, uint32_t new_addr, uint32_t mask,
                            uint32_t gateway, const ipv4_endpoint& dest, uint16_t from_port)
{
    return send_assign(DISC_CMD_ASSIGN_IP_TAP, adapter_addr, target, new_addr, mask, gateway, dest, from_port);
}
