#include "link/incoming_server.h"

#include <cerrno>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include "link/remote_conn.h"
#include "link/search.h"
#include "link/search_view.h"
#include "platform/net/net.h"
#include "platform/text/text.h"

namespace {

constexpr const char* SERVER_ERROR_TEXT = "LAN 服务器网络错误";

void post_status(server_context& s, const char* text)
{
    if (search_view* v = s.view)
        v->post([v, text] { v->status_text(text); });
}

void post_port_edit(server_context& s, bool enabled)
{
    if (search_view* v = s.view)
        v->post([v, enabled] { v->enable_control(VIEW_ID_SERVER_PORT_EDIT, enabled); });
}

void set_nodelay(int sock)
{
    int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int open_listener(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    ctx.local = make_ipv4(s.cfg.bind_addr, s.port);
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    set_nodelay(sock);
    int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (sock_bind(sock, ctx.local) != 0 || listen(sock, s.cfg.backlog) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

// Asks the new connection who it is and keeps it in the device's Remote
// record. A device that does not answer in time is dropped. false when the
// server cannot go on (no thread for the connection's reader).
bool take_connection(server_context& s, int sock)
{
    worker_ctx& ctx = s.server_ctx;
    // The connection is kept for later operations: a device that stops
    // reading must not block a send for ever.
    sock_set_timeouts(sock, s.cfg.conn_timeout_ms);
    set_nodelay(sock);
    std::shared_ptr<remote_conn> conn = remote_conn::start(sock);
    if (!conn) {
        post_status(s, SERVER_ERROR_TEXT);
        return false;
    }
    device_info info;
    if (conn->identify(&info, s.cfg.identify_ms, &ctx.state) != 1) {
        conn->close();
        return true;
    }
    std::shared_ptr<remote_conn> old;
    const device_record kept = s.devices->keep_remote(info, conn, &old);
    // A device that connects again keeps its record and row; its earlier
    // connection is closed.
    if (old)
        old->close();
    if (search_view* v = s.view)
        v->post([v, kept] { show_device_row(*v, kept); });
    return true;
}

} // namespace

server_context::~server_context()
{
    server_stop(*this);
}

bool parse_server_port(std::string_view text, uint16_t* port)
{
    long v = 0;
    if (!c_parse_long(text, &v) || v < 1 || v > 65535)
        return false;
    if (port)
        *port = static_cast<uint16_t>(v);
    return true;
}

int on_server_start(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    if (ctx.state.load() != WORKER_ENDED)
        return -1; // one server at a time
    if (ctx.thread.joinable())
        ctx.thread.join(); // it has ended; nothing to wait for
    uint16_t port = 0;
    if (!parse_server_port(s.view->control_text(VIEW_ID_SERVER_PORT_EDIT), &port)) {
        s.view->status_text(SERVER_ERROR_TEXT);
        return -1;
    }
    ctx.clear();
    s.port = port;
    ctx.state.store(WORKER_RUNNING);
    ctx.owner = s.view;
    try {
        ctx.thread = std::thread(server_thread, std::ref(s));
    } catch (const std::system_error&) {
        ctx.state.store(WORKER_ENDED);
        return -1;
    }
    s.view->enable_control(VIEW_ID_SERVER_START, false);
    s.view->enable_control(VIEW_ID_SERVER_STOP, true);
    return 1;
}

void server_thread(server_context& s)
{
    server_accept_loop(s);
}

int server_accept_loop(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    const int sock = open_listener(s);
    if (sock < 0) {
        post_status(s, SERVER_ERROR_TEXT);
        ctx.state.store(WORKER_ENDED);
        return -1;
    }
    // Published before the state is looked at: a stop that came earlier is
    // seen below, a later one finds the socket to shut down.
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        s.listen_sock = sock;
    }
    post_port_edit(s, false);
    while (ctx.state.load() == WORKER_RUNNING) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int c = accept4(sock, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (c < 0) {
            if (errno == EINTR)
                continue;
            break; // server_stop shut the socket down
        }
        // The connection belongs to its remote_conn from here on, so the
        // context does not keep it as its second socket.
        ctx.peer = peer;
        if (!take_connection(s, c))
            break;
    }
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        s.listen_sock = -1;
        ::close(sock);
    }
    ctx.state.store(WORKER_ENDED);
    post_port_edit(s, true);
    return 1;
}

void server_stop(server_context& s)
{
    worker_ctx& ctx = s.server_ctx;
    if (ctx.thread.joinable() && ctx.thread.get_id() == std::this_thread::get_id())
        return;
    int32_t running = WORKER_RUNNING;
    ctx.state.compare_exchange_strong(running, WORKER_STOP);
    {
        std::lock_guard<std::mutex> lock(s.listen_mu);
        if (s.listen_sock > 0)
            ::shutdown(s.listen_sock, SHUT_RDWR);
    }
    // Every wait of the server thread is bounded and watches the state, so
    // the join is prompt.
    if (ctx.thread.joinable())
        ctx.thread.join();
    ctx.state.store(WORKER_ENDED);
}

void on_server_stop(server_context& s)
{
    server_stop(s);
    s.view->enable_control(VIEW_ID_SERVER_START, true);
    s.view->enable_control(VIEW_ID_SERVER_PORT_EDIT, true);
    s.view->enable_control(VIEW_ID_SERVER_STOP, false);
    s.view->status_text("");
}
