// The simulated device of the link tests (its own loopback address, short
// waits), reached as a Local device (fresh connection, login step), and
// what it received, frame by frame and byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_workspace.h"
#include "link/device_list.h"
#include "tests/link/link_sim_fixture.h"

namespace opstest {

using sim::bytes;

// A valid image: the defaults with `name`.
inline bytes valid_image(const std::string& name)
{
    config_workspace ws;
    build_default_config(ws);
    ws.config.set_name(name);
    return bytes(ws.config.raw.begin(), ws.config.raw.end());
}

// The password question answered from a script, the login step's status
// texts kept.
using scripted_credentials = linktest::fake_owner;

class ops_sim_test : public linktest::link_sim_test {
protected:
    uint32_t addr() const { return port_.address().addr; }
    device_record local_device() const
    {
        device_record d;
        d.mode = DEVICE_MODE_LOCAL;
        d.info.set_ipv4(addr());
        return d;
    }
    // The command payloads the device received on every connection, in order.
    std::vector<bytes> commands() const { return rec_.frames("command"); }
    // Every byte the device received, in order.
    bytes wire() const { return rec_.raw("command"); }
    // The bytes those payloads make as frames: what a correct sender put on
    // the wire, by the simulator's own codec.
    static bytes framed(const std::vector<bytes>& payloads)
    {
        bytes out;
        for (const bytes& p : payloads) {
            const bytes f = sim::frame_encode(p);
            out.insert(out.end(), f.begin(), f.end());
        }
        return out;
    }
    // Waits (bounded) until the device saw every connection close.
    void wait_closed()
    {
        rec_.wait_for(
            [](const std::vector<sim::conn_record>& cs) {
                for (const auto& c : cs)
                    if (!c.closed)
                        return false;
                return !cs.empty();
            },
            std::chrono::seconds(2));
    }

};

} // namespace opstest
