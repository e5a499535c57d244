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
// ends the reader and every wait; the descriptor itself is closed when the
// last user (holder of the object, or the reader) lets go.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "link/discovery.h"
#include "link/link_conn.h"

class remote_conn final : public link_conn {
public:
    // Called on the reader thread with the data behind the code. Keep it
    // short; it must not wait for the user-interface thread.
    using debug_handler = std::function<void(const uint8_t* data, size_t len)>;

    // Takes ownership of a connected socket and starts its reader. Null when
    // the reader cannot be started (the socket is closed then).
    static std::shared_ptr<remote_conn> start(int sock);
    ~remote_conn() override;
    remote_conn(const remote_conn&) = delete;
    remote_conn& operator=(const remote_conn&) = delete;

    int send_frame(const uint8_t* payload, size_t len, const link_running* running) override;
    int send_raw(const void* data, size_t len, const link_running* running) override;
    // As link_conn::wait_reply. Several operations may wait at once, each
    // for its own code; a reply goes to the first that waits for its code.
    int wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                   const link_running* running) override;
    // -1 once closed.
    int socket() const override;

    // The device's first exchange: sends LINK_CMD_DEVICE_INFO and waits for
    // LINK_RSP_DEVICE_INFO within `timeout_ms` overall (arrivals of other
    // messages do not extend it). The data goes into *info unchecked and
    // zero-filled. 1 identified (pushes are served from then on), -1 not.
    int identify(device_info* info, int timeout_ms, const link_running* running);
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
    explicit remote_conn(std::shared_ptr<state> st);

    std::shared_ptr<state> st_;
    std::thread reader_;
};
