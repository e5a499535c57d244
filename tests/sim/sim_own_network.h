// Whether the simulated devices run in a network of a trial's own, where
// they may answer searches (broadcasts) without reaching a real network.
#pragma once

#include <string>

namespace sim {

// True when the network holds no interface but lo and veth pairs: a
// namespace made for a trial (unshare -rn), never the machine's own network.
// Otherwise false, with *found naming what else is there.
bool in_own_test_network(std::string* found);

} // namespace sim
