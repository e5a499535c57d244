/*
 * Opens a listener for the key, has the simulated client dial it, then accepts one socket and
 * wraps it as a kept connection.
 */
#include "tests/frontend/connect_in_fixture.h"

#include "platform/net/sock.h"
#include "tests/sim/sim_address.h"

namespace fetest {

std::shared_ptr<remote_conn> connect_in(sim::connect_in_client& client, const std::string& key, int* listener)
{
    ipv4_endpoint server{};
    *listener = sim::listen_tcp(key, 0, &server);
    if (*listener < 0)
        return nullptr;
    // When the client fails to start, the listener stays open in *listener, and the caller still
    // releases it.
    if (!client.start(server))
        return nullptr;
    const int s = sock_accept(*listener, nullptr, nullptr);
    return s < 0 ? nullptr : remote_conn::start(s);
}

} // namespace fetest
