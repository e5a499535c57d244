// The receive loop's frame rules as a unit of its own: bytes of successive
// reads in, whole payloads out. 0x7E returns to position 0; 0x7D joins the
// next byte (byte + 0x7D), also when it ends a read; 0x7F ends the frame;
// a frame needs no 0x7E after a 0x7F. A frame that passes 4096 bytes is
// given up and everything up to the next 0x7E or 0x7F is dropped with it,
// so the tail of an over-long frame is never taken for a frame of its own.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MONITOR_FRAME_MAX = 4096;

class monitor_unframer {
public:
    // Feeds one read. on_frame(payload, length) runs for every frame that
    // ends in it, in order.
    template <class F>
    void feed(const uint8_t* p, size_t n, F&& on_frame)
    {
        for (size_t i = 0; i < n; ++i) {
            const uint8_t b = p[i];
            if (escaped_) {
                escaped_ = false;
                store(static_cast<uint8_t>(b + 0x7D));
                continue;
            }
            switch (b) {
            case 0x7E:
                pos_ = 0;
                dropping_ = false;
                break;
            case 0x7D:
                escaped_ = true;
                break;
            case 0x7F:
                if (!dropping_)
                    on_frame(static_cast<const uint8_t*>(buf_), pos_);
                pos_ = 0;
                dropping_ = false;
                break;
            default:
                store(b);
                break;
            }
        }
    }
    size_t pending() const { return pos_; }
    bool dropping() const { return dropping_; }
    bool in_escape() const { return escaped_; }

private:
    void store(uint8_t v)
    {
        if (dropping_)
            return;
        if (pos_ >= MONITOR_FRAME_MAX) {
            dropping_ = true;
            pos_ = 0;
            return;
        }
        buf_[pos_++] = v;
    }

    uint8_t buf_[MONITOR_FRAME_MAX];
    size_t pos_ = 0;
    bool escaped_ = false;
    bool dropping_ = false;
};
