// The debug console's line ends: any text, cut as a device's sends cut it.
// The pieces give what the whole gives at once, every LF shown follows a
// CR, the count returned is the LFs shown, and nothing but CRs is added.
#include <string>

#include "ops/console_stream.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string without_added_cr(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n'))
            out += s[i];
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const fuzz::split_stream s = fuzz::read_split_stream(in);
    const std::string whole(s.bytes.begin(), s.bytes.end());

    debug_line_splitter pieces;
    std::string by_pieces;
    size_t lfs = 0;
    for (const auto& [off, len] : s.chunks) {
        const size_t before = by_pieces.size();
        const size_t n = pieces.convert(std::string_view(whole).substr(off, len), &by_pieces);
        size_t counted = 0;
        for (size_t i = before; i < by_pieces.size(); ++i)
            counted += by_pieces[i] == '\n';
        FUZZ_CHECK(n == counted, "the count is not the LFs of the piece");
        lfs += n;
    }
    debug_line_splitter once;
    std::string at_once;
    const size_t n = once.convert(whole, &at_once);
    FUZZ_CHECK(by_pieces == at_once, "the pieces give other text than the whole");
    FUZZ_CHECK(n == lfs, "the pieces count other line ends than the whole");
    for (size_t i = 0; i < at_once.size(); ++i)
        if (at_once[i] == '\n')
            FUZZ_CHECK(i > 0 && at_once[i - 1] == '\r', "an LF shown without its CR");
    FUZZ_CHECK(without_added_cr(at_once) == without_added_cr(whole), "more than CRs added");
    return 0;
}
