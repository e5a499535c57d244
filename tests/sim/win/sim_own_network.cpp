// Windows has no network namespaces: a process always shares the machine's
// adapters, so the simulated devices never answer searches there.
#include "tests/sim/sim_own_network.h"

namespace sim {

bool in_own_test_network(std::string* found)
{
    *found = "the machine's adapters (Windows has no network namespaces)";
    return false;
}

} // namespace sim
