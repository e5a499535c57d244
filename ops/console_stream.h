// The text streams of one debug console, without its window: a plain TCP
// connection to the device's debug port (local mode) or the device's kept
// command-link connection (remote mode), its receive thread, and the sends.
// A sink receives the text; the console window keeps the log.
//
// Local mode reads text on a connection of its own. Remote mode asks the
// device to stream with the start word and takes the LINK_RSP_DEBUG_TEXT
// payloads that the kept connection's reader routes to its subscribers; the
// console never reads that socket itself and never holds its descriptor,
// only the connection object, so a search or a reconnect cannot make it
// write into another connection.
//
// Threads: start, stop and the sends run on the user-interface thread; the
// receive thread (local) and the connection's reader (remote) call the text
// sink. The user-interface thread only shuts the local socket down; the
// receive thread lets go of it when it ends, and a send in progress holds it
// until it returns, so a descriptor is never closed twice or reused under a
// thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "link/worker_ctx.h"

class remote_conn;

// Line ends as the console shows them: an LF that does not follow a CR
// becomes CR LF; everything else passes unchanged. The state carries a CR
// that ended the previous piece, so a CR LF split across two reads stays one
// line end.
class debug_line_splitter {
public:
    // Appends the converted piece to *out. Returns the number of LFs in it.
    size_t convert(std::string_view in, std::string* out);

private:
    bool last_cr_ = false;
};

constexpr uint16_t DEBUG_PORT = 8023;
// The two words that start and stop a device's remote debug stream.
constexpr std::string_view DEBUG_START_WORD = "nnravwmwtbviy";
constexpr std::string_view DEBUG_STOP_WORD = "igiyhqvmijnemc";
constexpr int DEBUG_CONNECT_SECONDS = 4;
constexpr int DEBUG_SOCKET_TIMEOUT_MS = 800000;
constexpr size_t DEBUG_LOCAL_READ = 4095;

enum class debug_mode : int32_t { remote = 0, local = 1 };

class debug_link {
public:
    // Called with converted text (line ends as shown, see
    // debug_line_splitter) and whether a redraw is asked for. Any thread.
    using text_sink = std::function<void(std::string_view text, bool redraw)>;

    debug_link(debug_mode mode, uint32_t ipv4, std::shared_ptr<remote_conn> conn, text_sink sink);
    ~debug_link();
    debug_link(const debug_link&) = delete;
    debug_link& operator=(const debug_link&) = delete;

    // 1 when the receive thread runs, -1 otherwise (nothing left open).
    int start_link();
    // Ends the link and joins its thread; 1. In remote mode the stop word
    // goes out first while the link runs. A second call returns at once.
    int stop_link();
    // Bytes as they are on the console's connection (also in remote mode,
    // where they go between frames under the connection's send lock).
    // The bytes written, 0 when the link is not running, -1 on failure.
    int send_raw(const void* data, size_t len);
    // Remote mode: one LINK_CMD_DEBUG text. 1 sent, -1 not (not running,
    // over 511 bytes, or the send failed).
    int send_debug(std::string_view text);

    debug_mode mode() const { return mode_; }
    int32_t state() const { return ctx_.state.load(); }
    // Bytes of debug text taken in since the console opened.
    uint64_t received() const { return received_.load(); }
    uint16_t port() const { return port_; }
    void set_port(uint16_t p) { port_ = p; } // tests: a sim on another port

    struct local_socket;

private:
    friend void debug_local_thread(debug_link* link, std::shared_ptr<local_socket> sock);
    friend void debug_remote_thread(debug_link* link, int subscription);
    friend void debug_on_remote_payload(const uint8_t* data, size_t len, debug_link* link);

    const debug_mode mode_;
    const uint32_t ipv4_;
    const std::shared_ptr<remote_conn> conn_;
    const text_sink sink_;
    std::atomic<uint64_t> received_{0};
    uint16_t port_ = DEBUG_PORT;
    worker_ctx ctx_;

    std::mutex sock_mu_;
    std::shared_ptr<local_socket> sock_; // local mode, while the link runs

    std::mutex wake_mu_; // remote mode: stop wakes the thread
    std::condition_variable wake_;
    debug_line_splitter remote_lines_; // the reader's alone
};

// The receive threads, and one decoded LINK_RSP_DEBUG_TEXT payload's data
// (the bytes after the code) in remote mode.
void debug_local_thread(debug_link* link, std::shared_ptr<debug_link::local_socket> sock);
void debug_remote_thread(debug_link* link, int subscription);
void debug_on_remote_payload(const uint8_t* data, size_t len, debug_link* link);
