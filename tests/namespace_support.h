// Tests that need a network namespace of their own: the outer test runs this
// test program again under `unshare -rn` with a marker variable set and a
// filter that picks the inner test, which then sets up lo, veth pairs and
// addresses as it likes; none of it reaches the machine's interfaces. Where
// the system has no network namespaces (Windows) the outer test is skipped
// with a message and the inner one never runs.
#pragma once

#include <string>

namespace testsupport {

// Inside the namespace: lo up, a veth pair veth0-veth1 with `address_cidr`
// on veth0 and `default_route` ("default dev veth0", "default via ... dev
// veth0") added. The commands' output; *status 0 when all of them worked.
std::string set_up_veth(const std::string& address_cidr, const std::string& default_route, int* status);

// Inside the namespace: `address_cidr` added on lo too, for a simulated
// device that must serve an address no adapter holds.
std::string add_loopback_address(const std::string& address_cidr, int* status);

// The outer half: skipped inside the namespace and where namespaces cannot
// be made; otherwise the one inner test of `inner_filter` must pass there,
// within `seconds`.
void run_inner_test_in_own_namespace(const char* child_env, const std::string& inner_filter, int seconds);

} // namespace testsupport
