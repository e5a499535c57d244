// A command-link connection the tool opened itself (a Local device, the patch
// upload, the change-password command). It reads its own socket only while a
// caller waits for a reply, serving the pushes that arrive meanwhile.
#pragma once

#include <memory>
#include <mutex>

#include "link/frame_codec.h"
#include "link/link_conn.h"
#include "link/link_payload.h"
#include "link/pushed_files.h"
#include "platform/net/sock.h"

class local_link_conn final : public link_conn {
public:
    // Takes ownership of a connected socket (closed with sock_close on
    // destruction).
    explicit local_link_conn(int sock, link_options options = {});
    ~local_link_conn() override;
    local_link_conn(const local_link_conn&) = delete;
    local_link_conn& operator=(const local_link_conn&) = delete;

    // tcp_connect with `seconds` for the connect and the socket time-outs;
    // null when it fails.
    static std::unique_ptr<local_link_conn> connect(const ipv4_endpoint& addr, int seconds,
                                                    const link_options& options = {});

    int send_frame(const uint8_t* payload, size_t len, const link_running* running) override;
    int send_raw(const void* data, size_t len, const link_running* running) override;
    int wait_reply(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, int timeout_ms,
                   const link_running* running) override;
    int socket() const override { return sock_; }

    void close();
    pushed_file_state& pushes() { return push_; }

private:
    // Handles one complete frame; true when it is the awaited reply.
    bool on_frame(uint32_t expected, uint8_t* buf, size_t cap, size_t* out_len, const link_running* running);

    int sock_;
    std::mutex send_lock_;
    std::unique_ptr<uint8_t[]> tx_;    // LINK_TX_FRAME_BUF
    std::unique_ptr<uint8_t[]> rx_;    // LINK_RX_READ_BUF, one read
    size_t rx_pos_ = 0, rx_end_ = 0;   // unread bytes of the last read
    std::unique_ptr<uint8_t[]> frame_; // LINK_RX_FRAME_BUF
    link_frame_decoder dec_;
    pushed_file_state push_;
};
