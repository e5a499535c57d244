#include "tests/sim/sim_command_port.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/sim/sim_address.h"

namespace sim {

command_port::command_port(device& dev, recorder& rec) : dev_(dev), rec_(rec) {}

command_port::~command_port()
{
    stop();
}

bool command_port::start(std::string_view key, uint16_t port)
{
    listen_sock_ = listen_tcp(key, port, &addr_);
    if (listen_sock_ < 0)
        return false;
    stop_ = false;
    accept_thread_ = std::thread([this] { accept_loop(); });
    return true;
}

bool command_port::start_at(const sockaddr_in& addr)
{
    listen_sock_ = listen_tcp_at(addr);
    if (listen_sock_ < 0)
        return false;
    addr_ = addr;
    stop_ = false;
    accept_thread_ = std::thread([this] { accept_loop(); });
    return true;
}

void command_port::accept_loop()
{
    while (!stop_.load()) {
        pollfd p{listen_sock_, POLLIN, 0};
        int r = ::poll(&p, 1, 50);
        if (r <= 0)
            continue;
        int s = ::accept4(listen_sock_, nullptr, nullptr, SOCK_CLOEXEC);
        if (s < 0)
            continue;
        int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard<std::mutex> g(mu_);
        sessions_.emplace_back();
        session_slot& slot = sessions_.back();
        slot.session = std::make_unique<command_session>(dev_, rec_, faults_, s, "command");
        command_session* sess = slot.session.get();
        slot.thread = std::thread([this, sess] { sess->run(stop_); });
    }
}

void command_port::stop()
{
    stop_ = true;
    if (accept_thread_.joinable())
        accept_thread_.join();
    if (listen_sock_ >= 0) {
        ::close(listen_sock_);
        listen_sock_ = -1;
    }
    std::lock_guard<std::mutex> g(mu_);
    for (auto& slot : sessions_) {
        // Wakes a session blocked in its read; it ends at its next check.
        if (slot.session->socket() >= 0)
            ::shutdown(slot.session->socket(), SHUT_RDWR);
        if (slot.thread.joinable())
            slot.thread.join();
    }
    sessions_.clear();
}

} // namespace sim
