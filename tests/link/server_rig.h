// A server on its own loopback address with a fake view and device list,
// and simulated devices that connect in to it.
#pragma once

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "link/device_list.h"
#include "link/incoming_server.h"
#include "platform/net/sock.h"
#include "tests/link/fake_search_view.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_codec.h"
#include "tests/sim/sim_connect_in.h"

namespace servertest {

using namespace std::chrono_literals;

// A connected device's request for the server's information, framed.
inline const sim::bytes INFO_REQUEST_FRAME = {0x7E, 0x15, 0x00, 0x00, 0x00, 0x7F};

struct server_rig {
    explicit server_rig(const std::string& key, uint16_t server_port = SERVER_PORT_DEFAULT)
        : addr(sim::address_candidate(key, 0)), port(server_port)
    {
        s.view = &view;
        s.devices = &devices;
        s.cfg.bind_addr = addr;
        view.port_text = std::to_string(server_port);
    }

    // Starts the server and waits until it listens.
    bool start()
    {
        if (on_server_start(s) != 1)
            return false;
        return view.pump_until(
            [&] {
                return view.port_edit == false;
            },
            2s);
    }

    ipv4_endpoint server() const { return ipv4_endpoint(addr, port); }

    bool rows_become(size_t n, std::chrono::milliseconds limit = 3s)
    {
        return view.pump_until([&] { return view.rows.size() == n; }, limit);
    }

    fake_search_view view;
    device_list devices;
    uint32_t addr;
    uint16_t port;
    server_context s; // last: stopped and joined first
};

inline std::array<uint8_t, 6> mac(uint8_t tag)
{
    return {0xC2, 0x80, 0x00, 0x00, 0x40, tag};
}

inline void set_info(sim::device& dev, uint8_t tag, uint32_t ip, const std::string& name)
{
    dev.edit([&](sim::device_state& st) { st.info = sim::connect_in_info(mac(tag), ip, name); });
}

// The device never answers LINK_CMD_DEVICE_INFO.
inline void never_identifies(sim::connect_in_client& c)
{
    sim::fault silence;
    silence.on_code = sim::SIM_CMD_DEVICE_INFO;
    silence.silence = true;
    c.faults().add(silence);
}

} // namespace servertest
