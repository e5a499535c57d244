// Winsock must be started before the first socket (WSAStartup).
#include "platform/net/sock.h"
#include "tests/test_support.h"

namespace testsupport {

bool prepare_test_process()
{
    return net_startup();
}

} // namespace testsupport
