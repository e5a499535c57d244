// Stream helpers of the fuzz programs that feed a reader piece by piece: the
// same bytes as one single read (the cut-free run a cut run must agree
// with), and a heap copy of exactly a payload's bytes, so a decoder that
// reads one byte past its payload is an ASan report rather than a read of
// the next frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

// The stream delivered in one read (any length; no read limit applies).
split_stream whole_stream(const std::vector<uint8_t>& bytes);

class exact_bytes {
public:
    explicit exact_bytes(const std::vector<uint8_t>& v);
    const uint8_t* data() const { return p_.get(); }
    size_t size() const { return n_; }

private:
    std::unique_ptr<uint8_t[]> p_;
    size_t n_;
};

} // namespace fuzz
