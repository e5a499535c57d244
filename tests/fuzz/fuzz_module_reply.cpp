// The reply wait of the weighing module port: any bytes cut into any reads.
// It must give the first whole frame whose type byte is the awaited one, and
// give up after more than 50 other frames (empty and over-long ones count)
// or at the end of the stream.
#include <cstring>
#include <vector>

#include "ops/module/module_client.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr int OTHER_FRAMES_MAX = 50;

int expect_reply(const std::vector<fuzz::ref_frame>& frames, uint8_t type, const fuzz::ref_frame** hit)
{
    int others = 0;
    for (const fuzz::ref_frame& f : frames) {
        if (f.length > 0 && !f.overlong && f.data[0] == type) {
            *hit = &f;
            return static_cast<int>(f.length);
        }
        if (++others > OTHER_FRAMES_MAX)
            return -1;
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const uint8_t type = in.u8();
    const fuzz::split_stream s = fuzz::read_split_stream(in);
    const std::vector<fuzz::ref_frame> frames = fuzz::reference_frames(s.bytes, MODULE_REPLY_BUF);
    const fuzz::ref_frame* hit = nullptr;
    const int want = expect_reply(frames, type, &hit);

    fuzz::socket_pair sp;
    sp.send_all(s);
    std::vector<uint8_t> buf(MODULE_REPLY_BUF);
    const int got = module_wait_reply(sp.theirs, type, buf.data(), module_client_options{5000});
    FUZZ_CHECK(got == want, "module reply length");
    if (got > 0)
        FUZZ_CHECK(std::memcmp(buf.data(), hit->data.data(), static_cast<size_t>(got)) == 0, "module reply bytes");
    return 0;
}
