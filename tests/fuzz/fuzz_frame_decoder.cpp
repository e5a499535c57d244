// The link_frame decoder: the bulk path (runs copied at once, reads cut
// anywhere) must give exactly the frames of the one-byte path, never store
// past its buffer, and every frame it gives must survive the encoder.
#include <algorithm>
#include <iterator>
#include <memory>

#include "link/frame_codec.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Buffer sizes: tiny ones make every frame over-long, the last one is the
// command link's.
constexpr size_t CAPS[] = {0, 1, 3, 8, 33, 512, 4096, 16384};

void check_encoder(const fuzz::ref_frame& f)
{
    std::vector<uint8_t> frame = link_frame_encode(f.data.data(), f.data.size());
    FUZZ_CHECK(frame.size() >= f.data.size() + 2, "encoded frame too short");
    FUZZ_CHECK(frame.front() == FRAME_START && frame.back() == FRAME_END, "frame not delimited");
    for (size_t i = 1; i + 1 < frame.size(); ++i)
        FUZZ_CHECK(frame[i] != FRAME_START && frame[i] != FRAME_END, "delimiter inside a frame");
    // The exact size fits; one byte less does not.
    std::vector<uint8_t> tight(frame.size());
    FUZZ_CHECK(link_frame_encode(f.data.data(), f.data.size(), tight.data(), tight.size()) ==
                   static_cast<int>(frame.size()),
               "exact-size encode");
    FUZZ_CHECK(tight == frame, "exact-size encode differs");
    FUZZ_CHECK(link_frame_encode(f.data.data(), f.data.size(), tight.data(), tight.size() - 1) == -1,
               "encode into too small a buffer");
    std::vector<fuzz::ref_frame> back = fuzz::reference_frames(frame, f.data.size() + 1);
    FUZZ_CHECK(back.size() == 1 && !back[0].overlong && back[0].data == f.data, "encode/decode round trip");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const size_t cap = CAPS[in.u8() % std::size(CAPS)];
    const fuzz::split_stream s = fuzz::read_split_stream(in);
    const std::vector<fuzz::ref_frame> want = fuzz::reference_frames(s.bytes, cap);

    // Exactly `cap` bytes, so ASan sees any store past the buffer.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[cap ? cap : 1]);
    link_frame_decoder bulk(buf.get(), cap);
    size_t got = 0;
    for (const auto& [off, len] : s.chunks) {
        size_t pos = 0;
        while (pos < len) {
            bool ended = false;
            const size_t used = bulk.feed(s.bytes.data() + off + pos, len - pos, &ended);
            FUZZ_CHECK(used > 0 && used <= len - pos, "feed consumed nothing or too much");
            pos += used;
            if (!ended) {
                FUZZ_CHECK(pos == len, "feed stopped before a frame end");
                continue;
            }
            FUZZ_CHECK(got < want.size(), "bulk decoder gives an extra frame");
            const fuzz::ref_frame& w = want[got++];
            FUZZ_CHECK(bulk.length() == w.length, "frame length");
            FUZZ_CHECK(bulk.overlong() == w.overlong, "over-long mark");
            FUZZ_CHECK(std::equal(w.data.begin(), w.data.end(), bulk.data()), "frame bytes");
        }
    }
    FUZZ_CHECK(got == want.size(), "bulk decoder lost a frame");

    // The state left for the next read: what is pending and a split escape.
    std::unique_ptr<uint8_t[]> one_buf(new uint8_t[cap ? cap : 1]);
    link_frame_decoder one(one_buf.get(), cap);
    for (uint8_t b : s.bytes)
        one.feed(b);
    FUZZ_CHECK(one.pending() == bulk.pending(), "pending bytes");
    FUZZ_CHECK(one.in_escape() == bulk.in_escape(), "escape state");
    FUZZ_CHECK(std::equal(one.data(), one.data() + std::min(one.pending(), cap), bulk.data()), "pending bytes differ");

    for (const fuzz::ref_frame& f : want)
        if (!f.overlong)
            check_encoder(f);
    return 0;
}
