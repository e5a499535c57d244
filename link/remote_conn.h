// The kept connection of a device that connected in to the tool's server.
//
// One object is shared by the device's record, the operations that use it
// and the debug consoles. One reader thread per connection reads the socket
// for as long as it is open and routes what arrives:
// - replies go to the operation waiting for their code (a reply that arrives
//   between an operation's send and its wait is held for it);
// - pushed files (codes 8, 9, 10) go to the pushed-file handlers with this
//   connection's own pushed_file_state, but only once the device has
//   identified itself (LINK_RSP_DEVICE_INFO);
// - debug text (LINK_RSP_DEBUG_TEXT) goes to the subscribers.
// Sends go out under one send lock. close() shuts the socket down, which
// ends the reader and every wait. The reader closes the descriptor as soon
// as the peer has gone (or close() was called): holders see closed(), and
// no send, wait or shutdown ever reaches the descriptor number afterwards,
// whoever else may have been given that number by then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/discovery.h"
#include "link/link_conn.h"

class remote_conn;

struct remote_conn_events {
    // > 0: the reader first asks the device who it is (LINK_CMD_DEVICE_INFO)
    // and closes the connection unless LINK_RSP_DEVICE_INFO arrives within
    // this many milliseconds of the request, overall (arrivals of other
    // messages do not extend it). 0: no identification.
    int identify_ms = 0;
    // Reader thread, at most once: the device identified itself in time.
    // The info is the reply's data unchecked, zero-filled to 79 bytes.
    std::function<void(const std::shared_ptr<remote_conn>&, const device_info&)> identified;
    // Reader thread, once, after the descriptor has been closed; the
    // argument is the connection's id(). Called also while the object is
    // being destroyed, so it gets the id, not the object.
    std::function<void(uint64_t id)> closed;
};

class remote_conn final : public link_conn {
public:
    // Called on the reader thread with the data behind the code. Keep it
    // short; it must not wait for the user-interface thread.
    using debug_handler = std::function<void(const uint8_t* data, size_t len)>;

    // Takes ownership of a connected socket and starts its reader. Null when
    // the reader cannot be started (the socket is closed then, and no event
    // is called).
    static std::shared_ptr<remote_conn> start(int sock, remote_conn_events events = {},
                                              const link_options& options = {});
    ~remote_conn() override;
    remote_conn(const remote_conn&) = delete;
    remote_conn& operator=(const remote_conn&) = delete;

    int send_frame(const uint8_t* payload, size_t len, const link_running* running) override;
    int send_raw(const void* data, size_t len, const link_running* running) override;
    // As link_conn::wait_reply. Several operations may wait at once, each
    // for its own code; a reply goes to the first that waits for its code.
    int wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                   const link_running* running) override;
    // -1 once closed. Only for looking at the socket's options: the number
    // is released as soon as the peer goes; do not keep it.
    int socket() const override;
    // The peer's IPv4 address (host order) as it was when the connection was
    // taken; false for a peer that is not IPv4.
    bool peer_ipv4(uint32_t* addr) const;
    // A number no other connection of this process has had.
    uint64_t id() const;

    // True once LINK_RSP_DEVICE_INFO has arrived; pushes are served from
    // then on.
    bool identified() const;

    // Shuts the connection down (both directions). Any thread, any number of
    // times.
    void close();
    bool closed() const;

    // Debug text subscribers. After unsubscribe returns, the handler is not
    // running and is not called again (unless unsubscribe is called from the
    // handler itself, which is allowed).
    int subscribe_debug(debug_handler handler);
    void unsubscribe_debug(int id);

    struct state;

private:
    remote_conn(std::shared_ptr<state> st, const link_options& options);

    std::shared_ptr<state> st_;
    std::thread reader_;
};
