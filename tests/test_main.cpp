#include <gtest/gtest.h>

#include <cstdio>

#include "platform/net/sock.h"
#include "tests/test_support.h"

int main(int argc, char** argv)
{
    // No test may reach anything but loopback (or a namespace it made itself).
    net_guard_arm();
    if (!testsupport::prepare_test_process()) {
        std::fputs("the system's sockets could not be started\n", stderr);
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
