// Network namespaces by `unshare -rn` (a user namespace too, so no root is
// needed) and iproute2's `ip`, run through the shell.
#include "tests/namespace_support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace testsupport {

namespace {

// Runs a shell line: its standard output and error, and *status as
// pclose gives it.
std::string shell_output(const std::string& cmd, int* status)
{
    std::string out;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, p))
        out += buf;
    *status = pclose(p);
    return out;
}

} // namespace

std::string set_up_veth(const std::string& address_cidr, const std::string& default_route, int* status)
{
    return shell_output("ip link set lo up && ip link add veth0 type veth peer name veth1 && ip addr add " +
                            address_cidr + " dev veth0 && ip link set veth0 up && ip link set veth1 up && " +
                            "ip route add " + default_route,
                        status);
}

std::string add_loopback_address(const std::string& address_cidr, int* status)
{
    return shell_output("ip addr add " + address_cidr + " dev lo", status);
}

void run_inner_test_in_own_namespace(const char* child_env, const std::string& inner_filter, int seconds)
{
    if (std::getenv(child_env))
        GTEST_SKIP() << "inside the namespace only the inner test runs";
    int status = 0;
    const std::string probe = shell_output("unshare -rn ip link set lo up", &status);
    if (status != 0)
        GTEST_SKIP() << "network namespaces cannot be created here: " << probe;
    char exe[PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    // The inner run is the one case alone: not a share of the suite, as this
    // process may be (GoogleTest's sharding variables are left out).
    const std::string out = shell_output("timeout " + std::to_string(seconds) +
                                             " env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + child_env +
                                             "=1 unshare -rn " + exe + " --gtest_filter=" + inner_filter,
                                         &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIPPED"), std::string::npos) << out;
}

} // namespace testsupport
