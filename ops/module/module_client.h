// The module-port client that the weighing page and the bench monitor
// share: whole payloads out of the byte stream (link_frame_decoder's rules),
// and the one reply wait, "the frame of type T, after at most 50 others",
// with its limits. Frames go out with link's module_send_frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "link/frame_codec.h"

constexpr size_t MODULE_REPLY_BUF = 4096;   // a decoded reply, also the longest frame taken
constexpr int MODULE_MAX_OTHER_FRAMES = 50; // frames of another type a wait lets pass

// Whole payloads out of successive reads. 0x7E starts over, 0x7D joins the
// next byte (also the first of the next read), 0x7F ends a frame, a frame
// needs no 0x7E after a 0x7F. A frame of more than MODULE_REPLY_BUF decoded
// bytes is dropped whole: its tail never comes out as a frame of its own.
class module_unframer {
public:
    // on_frame(payload, length) runs for every frame that ends in these
    // bytes, in order; the payload is valid during the call only.
    template <class F>
    void feed(const uint8_t* p, size_t n, F&& on_frame)
    {
        while (n > 0) {
            bool ended = false;
            const size_t used = dec_.feed(p, n, &ended);
            p += used;
            n -= used;
            if (ended && !dec_.overlong())
                on_frame(static_cast<const uint8_t*>(buf_), dec_.length());
        }
    }
    // Bytes held for the frame in progress; 0 while an over-long one is
    // being dropped.
    size_t pending() const { return dropping() ? 0 : dec_.pending(); }
    bool dropping() const { return dec_.pending_overlong(); }
    bool in_escape() const { return dec_.in_escape(); }

private:
    uint8_t buf_[MODULE_REPLY_BUF];
    link_frame_decoder dec_{buf_, sizeof buf_};
};

// The limits of one reply wait.
struct module_wait_limits {
    // Silence between two reads that fails the wait.
    int arrival_ms = 5000000;
    // The wait as a whole, counted from its start: a peer that trickles
    // bytes or other frames cannot hold the waiting thread longer.
    int overall_ms = 20000000;
    // When positive, SO_RCVTIMEO and SO_SNDTIMEO are set to this first (the
    // socket keeps them for later sends); a failure fails the wait.
    int socket_timeout_ms = 0;
    // The reply must carry its own data length (length byte + 2 = length);
    // one that does not counts as a frame of another type.
    bool length_checked = false;
};

// Waits on `sock` for the first frame whose type byte is `type` and decodes
// it into `buf` (MODULE_REPLY_BUF bytes, cleared first). Empty frames,
// over-long frames and frames of other types are counted; the 51st fails
// the wait. Returns the reply's length (type and length bytes included), or
// -1: a closed connection, a read error, silence for arrival_ms, the overall
// deadline, the 51st other frame. Bytes behind the reply in the same read
// are dropped.
int module_wait_reply(int sock, uint8_t type, uint8_t* buf, const module_wait_limits& limits);

// The settings of the weighing page's client.
struct module_client_options {
    // The reply time-out of the weighing wait; tests shorten it.
    int reply_timeout_ms = 5000000;
};

// The weighing page's wait: both socket time-outs and the silence limit are
// the reply time-out (5,000,000 ms by default), the overall deadline four
// times that.
int module_wait_reply(int sock, uint8_t type, uint8_t* buf, const module_client_options& opts = {});
module_wait_limits module_weigh_wait_limits(const module_client_options& opts = {});

// The socket of a request that runs on a worker, published so that another
// thread (a window that closes) can stop it: stop() shuts a published
// socket down, which wakes the worker's wait, and refuses the next one.
class module_call_stop {
public:
    // Any thread. After it, publish() refuses.
    void stop();
    bool stopped() const { return stopped_.load(); }
    // The worker: takes the connected socket; false (the socket closed)
    // when stop() came first.
    bool publish(int sock);
    // The worker: closes the published socket.
    void close();

private:
    std::atomic<bool> stopped_{false};
    std::mutex mu_;
    int sock_ = -1;
};
