// A simulated device that connects in to a listener of the test (on a
// loopback address of its own), and the kept connection the tool makes of it.
#pragma once

#include <memory>
#include <string>

#include "link/remote_conn.h"
#include "tests/sim/sim_connect_in.h"

namespace fetest {

// Starts `client` towards a new listener for `key`, accepts its connection
// and starts the kept connection on it; null on failure. *listener gets the
// listening socket, which the caller closes.
std::shared_ptr<remote_conn> connect_in(sim::connect_in_client& client, const std::string& key, int* listener);

} // namespace fetest
