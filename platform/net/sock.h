// Sockets behind plain values: a socket is an int (-1 is the only "no
// socket" value we hand out, but a stored 0, a cleared context, is also
// treated as "no socket"), an address is an ipv4_endpoint. Every routine
// reports failure as -1 and never throws. Nothing here names the operating
// system's own types, so the layers above compile against any
// implementation of it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct sockaddr_in;

// An IPv4 address and port, both in host order.
struct ipv4_endpoint {
    uint32_t addr = 0;
    uint16_t port = 0;

    constexpr ipv4_endpoint() = default;
    constexpr ipv4_endpoint(uint32_t host_order_addr, uint16_t host_order_port)
        : addr(host_order_addr), port(host_order_port)
    {
    }
    // From the system's own form (the simulated peers of the tests hand
    // theirs out that way).
    ipv4_endpoint(const sockaddr_in& a);
    friend bool operator==(const ipv4_endpoint&, const ipv4_endpoint&) = default;
};

constexpr uint32_t IPV4_ANY = 0;                 // 0.0.0.0
constexpr uint32_t IPV4_BROADCAST = 0xFFFFFFFFu; // 255.255.255.255

// What the system's sockets need before the first one is opened. POSIX: a
// peer that closes a connection must not end the program, so SIGPIPE is
// ignored (every send of ours passes MSG_NOSIGNAL; this is for whatever
// library does not). Windows: WSAStartup for Windows Sockets 2.2 (once; every
// routine that opens a socket makes sure of it too). false when that failed.
bool net_startup();

// Shuts the socket down for receiving, closes it and stores -1.
// Returns 1, or -1 when the pointer is null or the stored value is 0 or less.
int sock_close(int* sock);

// Sets the receive, then the send time-out. 1, or -1 when a call fails.
int sock_set_timeouts(int sock, int milliseconds);

// Connects without blocking, waiting up to `seconds`. 0 connected, -1 failed
// or timed out. A refused connect fails at once (SO_ERROR is checked).
int sock_connect_timeout(int sock, const ipv4_endpoint& addr, int seconds);

// Opens a TCP socket with both time-outs set to seconds*1000 ms and connects.
// The connected socket, or -1 (no socket left open).
int tcp_connect(const ipv4_endpoint& addr, int seconds);
// The same, giving up as soon as *running (when not null) leaves 1, so a
// worker asked to stop does not sit out a long connect.
int tcp_connect_while(const ipv4_endpoint& addr, int seconds, const std::atomic<int32_t>* running);

// Opens a UDP socket with broadcast on, time-outs, address reuse, bound to
// `local`. The socket, or -1.
int udp_open_bound(const ipv4_endpoint& local, int seconds);

// Sends the whole buffer while *running holds 1 (MSG_NOSIGNAL, EINTR retried,
// EAGAIN on a blocking socket is the send time-out). Bytes sent, or -1; when
// the flag leaves 1, the count so far.
int sock_send_all(int sock, const void* data, size_t len, const std::atomic<int32_t>* running);

// Binds under the guard (0.0.0.0 and 127.0.0.0/8 only, once armed).
// 0, or -1.
int sock_bind(int sock, const ipv4_endpoint& local);

// One datagram to `to` under the guard (MSG_NOSIGNAL, EINTR retried).
// Bytes sent, or -1; a refused destination sends nothing.
int sock_sendto(int sock, const void* data, size_t len, const ipv4_endpoint& to);

// Parses exactly four decimal octets 0..255 with nothing around them.
bool parse_ipv4_strict(const char* text, uint32_t* host_order_addr);

// Test guard. Once armed, every connect, sendto and bind to a destination
// outside 127.0.0.0/8 (0.0.0.0 is allowed for bind only) fails with -1,
// unless the process declared that it runs in a network namespace of its own.
void net_guard_arm();
void net_guard_allow_own_namespace(bool allowed);
// True when the address may be used under the guard (always true unarmed).
bool net_guard_permits(const ipv4_endpoint& addr, bool for_bind);

// Closes the descriptor, nothing more (no shutdown first). -1 for no socket.
int sock_release(int sock);

// The IPv4 address of the connected peer, in host order. false when the
// socket has none (not connected, or not IPv4).
bool sock_peer_ipv4(int sock, uint32_t* host_order_addr);

// The system's largest queue of connections waiting for accept.
int sock_max_backlog();

// A TCP socket listening on `local` (bound under the guard, address reuse
// and TCP_NODELAY on), with `backlog` pending connections. The socket, or -1.
int tcp_listen(const ipv4_endpoint& local, int backlog);

// What a failed accept leaves: the listening socket broken, usable again
// at once (a pending connection went away, the new connection's network
// failed, an interruption), or usable after a pause (out of descriptors or
// memory).
enum class accept_failure { fatal, retry, back_off };

// Takes one connection off the listening socket. The new socket (close on
// exec) with its peer in *peer, or -1 with the kind of failure in *why.
int sock_accept(int sock, ipv4_endpoint* peer, accept_failure* why);

// One recv that does not wait. The count, 0 when the peer closed the
// connection, -1 on an error, SOCK_NOTHING_YET when nothing was there (or a
// signal came first).
constexpr long SOCK_NOTHING_YET = -2;
long sock_recv_now(int sock, void* buf, size_t cap);
// One datagram that does not wait, with its sender in *from (when not null;
// left as it was when nothing came). The count, or -1 (nothing there, or an
// error).
long sock_recvfrom_now(int sock, void* buf, size_t cap, ipv4_endpoint* from);

// A set of sockets waited on together for reading.
class poll_set {
public:
    static constexpr size_t CAPACITY = 32;

    void clear() { count_ = 0; }
    // false when the set is full.
    bool add(int sock);
    size_t size() const { return count_; }
    int sock(size_t i) const { return entries_[i].sock; }
    // Waits up to `ms` (-1: without limit) for any socket to become
    // readable. The number of ready sockets, 0 when the time passed or a
    // signal came first, -1 on an error.
    int wait(int ms);
    // After wait: data (or an error) is waiting on the i-th socket.
    bool ready(size_t i) const { return entries_[i].ready; }

private:
    struct entry {
        int sock;
        bool ready;
    };
    entry entries_[CAPACITY]{};
    size_t count_ = 0;
};

// This machine's own name as the network knows it (UTF-8), for a record of
// where a job ran; empty when the system gives none.
std::string host_name();
