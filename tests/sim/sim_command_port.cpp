/*
 * Each socket the acceptor takes becomes a command_session sharing this port's device, recorder
 * and fault plan.
 */
#include "tests/sim/sim_command_port.h"

namespace sim {

command_port::command_port(device& dev, recorder& rec)
    : port_([&dev, &rec, this](int sock) -> std::unique_ptr<acceptor::connection> {
          return std::make_unique<command_session>(dev, rec, faults_, sock, "command");
      })
{
}

} // namespace sim
