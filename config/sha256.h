// SHA-256, for the digests a record carries over its own content and over
// the plan it was made from. Small and plain: a few kilobytes to hash per
// run, where speed does not matter and no library is worth its weight.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class sha256 {
public:
    sha256();
    void update(const void* data, size_t size);
    void update(std::string_view s) { update(s.data(), s.size()); }
    // The digest; the object serves no more updates afterwards.
    std::array<uint8_t, 32> finish();

private:
    void block(const uint8_t* p);
    std::array<uint32_t, 8> h_;
    std::array<uint8_t, 64> buf_{};
    size_t used_ = 0;
    uint64_t bits_ = 0;
};

// The digest of `data` as 64 lowercase hex digits.
std::string sha256_hex(std::string_view data);
