/*
 * Connects the simulated device to the tool's server and serves that one connection with a
 * command_session on a thread of its own. Two atomic flags tie start, stop and wait_ended
 * together: stop_ asks the session to end, and the thread sets ended_ once run returns, under mu_
 * so a waiter is woken.
 */
#include "tests/sim/sim_connect_in.h"

#include <algorithm>

#include "platform/net/sock.h"
#include "tests/sim/sim_discovery.h"

namespace sim {

namespace {

constexpr int CONNECT_SECONDS = 3;

} // namespace

bytes connect_in_info(const std::array<uint8_t, 6>& mac, uint32_t ip, std::string_view name)
{
    disc_identity id;
    id.mac = mac;
    id.ip = ip;
    id.name = std::string(name.substr(0, 32));
    return disc_reply_bytes(id);
}

connect_in_client::connect_in_client(device& dev, recorder& rec) : dev_(dev), rec_(rec) {}

connect_in_client::~connect_in_client()
{
    stop();
}

bool connect_in_client::start(const ipv4_endpoint& server)
{
    const int sock = tcp_connect(server, CONNECT_SECONDS);
    if (sock < 0)
        return false;
    // The session's stream is the recorder's next connection.
    record_ = static_cast<int>(rec_.conn_count());
    session_ = std::make_unique<command_session>(dev_, rec_, faults_, sock, "connect-in");
    stop_ = false;
    ended_ = false;
    thread_ = std::thread([this] {
        session_->run(stop_);
        // Set under mu_ so wait_ended cannot check the flag and then miss the notify.
        std::lock_guard<std::mutex> g(mu_);
        ended_ = true;
        cv_.notify_all();
    });
    return true;
}

void connect_in_client::stop()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    // stop can run twice, once more from the destructor: a joined thread is no longer joinable.
    session_.reset();
}

bool connect_in_client::wait_ended(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> g(mu_);
    return cv_.wait_for(g, limit, [this] { return ended_.load(); });
}

} // namespace sim
