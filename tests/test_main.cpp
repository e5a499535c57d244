#include <gtest/gtest.h>

#include "platform/net/sock.h"

int main(int argc, char** argv)
{
    // No test may reach anything but loopback (or a namespace it made itself).
    net_guard_arm();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
