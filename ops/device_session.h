// A job's requests to one device over one connection and one login: the
// first request connects (a Local device on LINK_PORT at its address) and
// runs the login step through `creds`, every later request goes on the same
// connection, and the connection closes with the session. A Remote device's
// kept connection is the session's connection; it has no login and stays
// open when the session ends.
//
// A session that failed (no connection, the login refused or cancelled, a
// request without its reply, a stop) serves no further request: a reply
// that comes late could otherwise be taken as the answer to the next one.
// Each of its requests then fails at once with its own status text, without
// a byte sent; a caller that wants to try again opens a new session.
//
// Every wait is the request's own (connect and reply), polled against
// `running`. One thread at a time uses a session.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "link/device_list.h"
#include "link/link_conn.h"
#include "ops/credentials.h"
#include "ops/image_ops.h"

class local_link_conn;

// Why a session serves no more requests.
enum class session_failure {
    none,     // it serves requests (or has not been asked one yet)
    connect,  // no connection: the connect failed, or a Remote device's connection is gone
    login,    // the login step said stop: the password refused, not sent or not given
    exchange, // a request went unanswered: time-out, closed connection, a stop
    closed,   // close() ended it
};

class device_session {
public:
    // Keeps `creds` (may be null for devices that need no password),
    // `running` and `options` for its lifetime; nothing is sent yet.
    device_session(const device_record& dev, credentials* creds, const link_running* running,
                   const link_options& options);
    ~device_session();
    device_session(const device_session&) = delete;
    device_session& operator=(const device_session&) = delete;

    // The operations of image_ops.h, with the same status texts.
    image_read_result read_image();
    op_result write_image(const device_config& image);
    op_result read_version();
    op_result reboot();

    // One request: `buf` holds it (request_len bytes) and receives the
    // reply's data (at most cap bytes; it must hold both). `seconds` is the
    // connect time (first request) and the reply wait. 1 with the reply's
    // data length in *out_len, -1 otherwise (failure() says why).
    int request(uint8_t* buf, size_t request_len, size_t cap, uint32_t expected, int seconds, size_t* out_len);

    // Whether a connection is open now (the Remote device's kept one, or
    // the one this session opened).
    bool connected() const;
    session_failure failure() const { return failure_; }
    const device_record& device() const { return dev_; }

    // The session's connection, connected and logged in on first use, for
    // a run of requests of the caller's own (a patch's); null when the
    // session failed. A caller that sees the connection fail must close().
    link_conn* connection(int seconds) { return open(seconds); }

    // Closes a connection this session opened; later requests fail
    // (session_failure::closed). A Remote device's connection stays.
    void close();

private:
    link_conn* open(int seconds);
    void fail(session_failure why);

    device_record dev_;
    credentials* creds_;
    const link_running* running_;
    link_options options_;
    std::unique_ptr<local_link_conn> local_;
    bool opened_ = false;
    session_failure failure_ = session_failure::none;
};
