// Reading and writing the byte layouts of replies, pushes, files and images.
//
// A byte_reader walks a block it does not own. Every read that would pass
// the block's end sets the reader's one error and returns zero; from then on
// every read returns zero and the position stays where the first failure
// left it. A parser reads all its fields and checks ok() once at the end,
// instead of comparing a length before every field, and a forgotten check
// can cost a wrong value but never a byte outside the block.
//
// The device protocol and the settings image are little-endian (le*), the
// module port is big-endian (be*).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

class byte_reader {
public:
    byte_reader() = default;
    byte_reader(const uint8_t* data, size_t size) : p_(data), size_(data ? size : 0) {}
    explicit byte_reader(std::span<const uint8_t> b) : byte_reader(b.data(), b.size()) {}

    // No read so far has passed the end.
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    size_t remaining() const { return size_ - pos_; }
    // The block holds n more bytes from the position (a question, not a
    // read: it sets no error).
    bool has(size_t n) const { return ok_ && n <= size_ - pos_; }

    // Moves to an absolute offset; one past the end is an error.
    void seek(size_t off)
    {
        if (ok_ && off <= size_)
            pos_ = off;
        else
            fail();
    }
    void skip(size_t n) { take(n); }

    uint8_t u8()
    {
        const uint8_t* b = take(1);
        return b ? b[0] : 0;
    }
    uint16_t le16()
    {
        const uint8_t* b = take(2);
        return b ? static_cast<uint16_t>(b[0] | b[1] << 8) : 0;
    }
    uint32_t le32()
    {
        const uint8_t* b = take(4);
        return b ? static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                       static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24
                 : 0;
    }
    uint16_t be16()
    {
        const uint8_t* b = take(2);
        return b ? static_cast<uint16_t>(b[0] << 8 | b[1]) : 0;
    }
    uint32_t be32()
    {
        const uint8_t* b = take(4);
        return b ? static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
                       static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3])
                 : 0;
    }
    // The module's values are signed: a reading below zero comes as its
    // two's complement.
    int16_t be_i16() { return static_cast<int16_t>(be16()); }
    int32_t be_i32() { return static_cast<int32_t>(be32()); }

    // The next n bytes, in place; an empty span (and the error) when fewer
    // are left.
    std::span<const uint8_t> bytes(size_t n)
    {
        const uint8_t* b = take(n);
        return b ? std::span<const uint8_t>(b, n) : std::span<const uint8_t>();
    }
    // The next n bytes as characters, in place.
    std::string_view chars(size_t n)
    {
        const uint8_t* b = take(n);
        return b ? std::string_view(reinterpret_cast<const char*>(b), n) : std::string_view();
    }

private:
    const uint8_t* take(size_t n)
    {
        if (!ok_ || n > size_ - pos_) {
            fail();
            return nullptr;
        }
        const uint8_t* b = p_ + pos_;
        pos_ += n;
        return b;
    }
    void fail() { ok_ = false; }

    const uint8_t* p_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    bool ok_ = true;
};

// A byte_writer appends to a buffer it does not own; put_*_at() write over
// bytes already there (a size field filled in once its data are known) and
// are ignored, clearing ok(), where the buffer does not hold them yet.
class byte_writer {
public:
    explicit byte_writer(std::vector<uint8_t>& out) : b_(out) {}

    bool ok() const { return ok_; }
    size_t pos() const { return b_.size(); }

    void u8(uint8_t v) { b_.push_back(v); }
    void le16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void le32(uint32_t v)
    {
        le16(static_cast<uint16_t>(v));
        le16(static_cast<uint16_t>(v >> 16));
    }
    void be16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v >> 8));
        u8(static_cast<uint8_t>(v));
    }
    void be32(uint32_t v)
    {
        be16(static_cast<uint16_t>(v >> 16));
        be16(static_cast<uint16_t>(v));
    }
    void bytes(std::span<const uint8_t> s) { b_.insert(b_.end(), s.begin(), s.end()); }
    void fill(size_t n, uint8_t v) { b_.insert(b_.end(), n, v); }

    void put_le16_at(size_t off, uint16_t v)
    {
        if (off > b_.size() || b_.size() - off < 2) {
            ok_ = false;
            return;
        }
        b_[off] = static_cast<uint8_t>(v);
        b_[off + 1] = static_cast<uint8_t>(v >> 8);
    }

private:
    std::vector<uint8_t>& b_;
    bool ok_ = true;
};
