// A kept connection on one end of a socket pair; the other end plays the
// device.
#pragma once

#include <memory>

#include "link/remote_conn.h"
#include "tests/system_support.h"

inline std::shared_ptr<remote_conn> paired_conn(int* device_end)
{
    int ours = -1;
    if (!testsupport::stream_socket_pair(&ours, device_end))
        return nullptr;
    return remote_conn::start(ours);
}
