// Identities of simulated devices for the discovery tests: MAC
// C2:80:00:00:30:<tag>, address 192.168.1.<tag>.
#pragma once

#include <string>

#include "link/discovery.h"
#include "tests/sim/sim_discovery.h"

inline mac_address test_mac(uint8_t tag)
{
    return {0xC2, 0x80, 0x00, 0x00, 0x30, tag};
}

inline sim::disc_identity test_identity(uint8_t tag, const std::string& name)
{
    sim::disc_identity id;
    id.mac = test_mac(tag);
    id.ip = 0xC0A80100u | tag;
    id.name = name;
    return id;
}
