/*
 * Builds the single-read stream of the whole input, with no chunk for an empty one, and a heap
 * copy sized to a payload exactly.
 */
#include "tests/fuzz/fuzz_stream.h"

#include <algorithm>

namespace fuzz {

split_stream whole_stream(const std::vector<uint8_t>& bytes)
{
    split_stream s;
    s.bytes = bytes;
    if (!bytes.empty())
        s.chunks.emplace_back(0, bytes.size());
    return s;
}

exact_bytes::exact_bytes(const std::vector<uint8_t>& v) : p_(new uint8_t[v.size()]), n_(v.size())
{
    std::copy(v.begin(), v.end(), p_.get());
}

} // namespace fuzz
