// A search against simulated devices on loopback: the adapter table holds
// loopback addresses of this test's own, the request goes to the simulated
// device's 127.0.a.b, and the fake view plays the dialog.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "link/adapters.h"
#include "link/device_list.h"
#include "link/search.h"
#include "tests/link/fake_search_view.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_discovery.h"

struct search_rig {
    // `labels` are the adapters' descriptions, one address each.
    search_rig(const std::string& key, std::vector<std::string> labels)
    {
        for (size_t i = 0; i < labels.size(); ++i)
            addrs.push_back(sim::address_candidate(key + "/tool", static_cast<unsigned>(i)));
        std::vector<system_adapter> list;
        for (size_t i = 0; i < labels.size(); ++i) {
            system_adapter a;
            a.description = labels[i];
            a.gateway = (addrs[i] & 0xFFFFFF00u) | 1;
            a.addresses.push_back({addrs[i], 0xFFFFFF00u});
            list.push_back(a);
        }
        adapters.set_source([list](std::vector<system_adapter>* out) {
            *out = list;
            return true;
        });
        adapters.rebuild(0);
        // The device's port is the system's choice: the tool is told where
        // to send, and no other test program's device shares it.
        started = device.start(key, 0);
        s.view = &view;
        s.devices = &devices;
        s.adapters = &adapters;
        s.cfg.destination = device.address();
        // A reply port of this test's own, below the ephemeral range, keeps
        // parallel test programs apart.
        s.cfg.reply_port = static_cast<uint16_t>(21000 + (sim::address_candidate(key, 0) % 9000));
    }

    bool idle() const
    {
        return !s.rx_running.load() && !s.tx_running.load() && s.search_tx_ctx.state.load() != WORKER_RUNNING;
    }

    // Pumps the view until both threads have ended and the receiver's last
    // posted call (Search enabled again) has run.
    bool finish(std::chrono::milliseconds limit = std::chrono::seconds(10))
    {
        return view.pump_until(
            [&] {
                return idle() && view.search_button == true && view.has_status("UDP搜索完成") &&
                       !view.combo.empty();
            },
            limit);
    }

    // Datagrams the device received from one tool address with `word`.
    size_t count_from(uint32_t addr, uint32_t word, uint16_t port) const
    {
        size_t n = 0;
        for (const sim::disc_datagram& d : device.received())
            if (d.from.addr == addr && d.from.port == port && d.word() == word)
                ++n;
        return n;
    }

    // `each` search requests came from every one of the tool addresses
    // `from`, from the reply port. Where the system sends them all from one
    // address (sim::datagram_source_seen), only their sum can be told.
    void expect_searches_from(const std::vector<uint32_t>& from, size_t each) const
    {
        const uint16_t port = s.cfg.reply_port;
        const uint32_t seen = sim::datagram_source_seen(from.front());
        if (seen == from.front()) {
            for (uint32_t a : from)
                EXPECT_EQ(count_from(a, sim::SIM_DISC_SEARCH, port), each) << ipv4_text(a);
            return;
        }
        EXPECT_EQ(count_from(seen, sim::SIM_DISC_SEARCH, port), each * from.size()) << "all from " << ipv4_text(seen);
    }

    fake_search_view view;
    device_list devices;
    adapter_table adapters;
    sim::disc_responder device;
    bool started = false;
    std::vector<uint32_t> addrs;
    search_context s; // last: its threads are joined before the rest goes
};
