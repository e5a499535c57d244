// link_frame: 0x7E, the payload with 0x7D..0x7F sent as 0x7D (byte - 0x7D),
// then 0x7F. No length, no checksum. Used on the command port and the module
// port alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t FRAME_START = 0x7E;
constexpr uint8_t FRAME_ESCAPE = 0x7D;
constexpr uint8_t FRAME_END = 0x7F;

// Worst-case frame size of a payload: every byte stuffed, plus start and end.
constexpr size_t link_frame_max_size(size_t payload_len) { return payload_len * 2 + 2; }

// Encodes into `out`; returns the frame length, or -1 when it would not fit.
int link_frame_encode(const uint8_t* payload, size_t len, uint8_t* out, size_t cap);
std::vector<uint8_t> link_frame_encode(const uint8_t* payload, size_t len);

// Number of leading bytes of `p` that are none of 0x7D, 0x7E, 0x7F: the run
// that both directions copy as it is.
size_t link_frame_plain_run(const uint8_t* p, size_t n);

// Incremental decoder. Bytes are collected from position 0; 0x7E starts over,
// 0x7D joins with the next byte (also across reads), 0x7F ends the frame.
// A frame longer than the buffer is marked over-long: its bytes past the
// buffer are not stored, and the caller must not take it for a reply.
class link_frame_decoder {
public:
    link_frame_decoder(uint8_t* buf, size_t cap) : buf_(buf), cap_(cap) {}

    // Feeds one byte; true when a frame ended (length() and overlong() tell).
    bool feed(uint8_t b)
    {
        if (escaped_) {
            escaped_ = false;
            store(static_cast<uint8_t>(b + FRAME_ESCAPE));
            return false;
        }
        switch (b) {
        case FRAME_START:
            pos_ = 0;
            overlong_ = false;
            return false;
        case FRAME_ESCAPE:
            escaped_ = true;
            return false;
        case FRAME_END:
            frame_len_ = pos_;
            frame_overlong_ = overlong_;
            pos_ = 0;
            overlong_ = false;
            return true;
        default:
            store(b);
            return false;
        }
    }

    // Feeds bytes up to and including the next frame end. Returns how many
    // were consumed; *ended tells whether a frame ended there. The same
    // rules as feed(uint8_t), with runs of plain bytes copied at once.
    size_t feed(const uint8_t* data, size_t n, bool* ended);

    size_t length() const { return frame_len_; }
    bool overlong() const { return frame_overlong_; }
    const uint8_t* data() const { return buf_; }
    // Bytes collected so far for the frame in progress.
    size_t pending() const { return pos_; }
    // The frame in progress has passed the buffer (its tail is not stored).
    bool pending_overlong() const { return overlong_; }
    bool in_escape() const { return escaped_; }
    void reset() { pos_ = 0; overlong_ = escaped_ = false; }

private:
    void store(uint8_t v)
    {
        if (pos_ < cap_)
            buf_[pos_++] = v;
        else
            overlong_ = true;
    }

    uint8_t* buf_;
    size_t cap_;
    size_t pos_ = 0;
    size_t frame_len_ = 0;
    bool escaped_ = false;
    bool overlong_ = false;
    bool frame_overlong_ = false;
};
