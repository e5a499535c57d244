// Windows has no network namespaces: a test that needs one of its own is
// skipped, and nothing is set up (a process there always shares the
// machine's adapters, which no test may reach).
#include "tests/namespace_support.h"

#include <gtest/gtest.h>

namespace testsupport {

std::string set_up_veth(const std::string&, const std::string&, int* status)
{
    *status = -1;
    return "Windows has no network namespaces or veth pairs";
}

std::string add_loopback_address(const std::string&, int* status)
{
    *status = -1;
    return "Windows has no network namespaces";
}

void run_inner_test_in_own_namespace(const char*, const std::string& inner_filter, int)
{
    GTEST_SKIP() << "Windows has no network namespaces: " << inner_filter << " needs one of its own";
}

} // namespace testsupport
