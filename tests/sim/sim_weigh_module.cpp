/*
 * Answers the weighing page's requests from an in-memory weigh_channels, and serves those answers
 * on the simulated module port. weigh_answer applies or reads one request. serve takes each frame,
 * runs weigh_answer and copies the faults under mu_, then writes outside the lock so edit is never
 * held up by a socket.
 */
#include "tests/sim/sim_weigh_module.h"

namespace sim {

namespace {

void put_be32(bytes& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Needs off + 3 inside b; callers check the request size first.
uint32_t get_be32(const bytes& b, size_t off)
{
    return static_cast<uint32_t>(b[off]) << 24 | static_cast<uint32_t>(b[off + 1]) << 16 |
           static_cast<uint32_t>(b[off + 2]) << 8 | b[off + 3];
}

} // namespace

std::optional<bytes> weigh_answer(weigh_channels& c, const bytes& rq)
{
    if (rq.size() < 4)
        return std::nullopt;
    const uint8_t type = rq[0];
    // The mask keeps the channel in 0..7, so any rq[2] indexes the eight-entry arrays.
    const size_t ch = rq[2] & 7u;
    // The reply type is the request type with the top bit set: 44 answers as 0xAC.
    const uint8_t rsp = static_cast<uint8_t>(type | 0x80);
    // A set request gets just the type and a zero length byte.
    bytes a{rsp, 0};
    switch (type) {
    case 41:
    case 42:
    case 43: {
        if (rq.size() < 8)
            return std::nullopt;
        auto& field = type == 41 ? c.zero : type == 42 ? c.full : c.range;
        field[ch] = get_be32(rq, 4);
        break;
    }
    case 44:
        // The length byte counts what follows it: two bytes plus three 32-bit values is 14.
        a = {rsp, 14, rq[2], 1};
        put_be32(a, c.zero[ch]);
        put_be32(a, c.full[ch]);
        put_be32(a, c.range[ch]);
        break;
    case 45:
        a = {rsp, 0, 0, c.sample_count};
        for (size_t i = 0; i < c.sample_count && i < 8; ++i)
            put_be32(a, c.sample[i]);
        // For 8 samples the payload is 4 + 32 = 36 bytes, so the length byte is 34. A count above
        // 8 is still sent as is, with only 8 values after it.
        a[1] = static_cast<uint8_t>(a.size() - 2);
        break;
    case 46:
        a = {rsp, 34, 0, 8};
        for (uint32_t w : c.weight)
            put_be32(a, w);
        break;
    case 52:
        if (rq.size() < 5)
            return std::nullopt;
        c.tare[ch] = rq[4];
        break;
    case 53:
        if (rq.size() < 6)
            return std::nullopt;
        // The steady value arrives big-endian in rq[4] and rq[5].
        c.steady_value[ch] = static_cast<uint16_t>(rq[4] << 8 | rq[5]);
        break;
    case 54:
        a = {rsp, 10, 0, 8};
        a.insert(a.end(), c.steady_flag.begin(), c.steady_flag.end());
        break;
    case 60:
        a = {rsp, 4, rq[2], 1, static_cast<uint8_t>(c.steady_value[ch] >> 8),
             static_cast<uint8_t>(c.steady_value[ch])};
        break;
    default:
        return std::nullopt;
    }
    return a;
}

weigh_module::weigh_module(recorder& rec)
    : port_(rec, "module", [this](stream& s, const std::atomic<bool>& stop) { serve(s, stop); })
{
}

void weigh_module::serve(stream& s, const std::atomic<bool>& stop)
{
    bytes rq;
    while (s.read_frame(&rq, stop)) {
        std::optional<bytes> answer;
        weigh_faults f;
        {
            std::lock_guard<std::mutex> g(mu_);
            // The request is applied even when the faults then suppress the answer, so a silent
            // module still records sets.
            answer = weigh_answer(channels_, rq);
            f = faults_;
        }
        // Requests of unknown type get no answer, and the connection stays open.
        if (!answer || f.silent)
            continue;
        for (int i = 0; i < f.foreign_frames; ++i)
            if (!s.write(frame_encode(f.foreign_frame), segmenting::whole))
                return;
        // Cutting to a size at or above the answer's length leaves it whole.
        if (f.cut_answer_to && *f.cut_answer_to < answer->size())
            answer->resize(*f.cut_answer_to);
        // Any failed write ends this connection's loop at once.
        if (!s.write(frame_encode(*answer), segmenting::whole))
            return;
    }
    s.close();
}

} // namespace sim
