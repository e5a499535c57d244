// The bench monitor's receive path without a window: the unframer over reads
// cut anywhere, then every payload through the dispatcher's gates and
// decoders in order, with the shared state carried from frame to frame as
// the dialog carries it (an info reply sets the module type the value
// frames after it are read by).
//   - the payloads and the state left for the next read do not depend on
//     where the reads were cut, and match the frame rules written down
//     independently below;
//   - every payload is decoded from a heap copy of exactly its length, so a
//     decoder that reads past it is an ASan report;
//   - a result writes only controls of its window's tables, texts that fit
//     their 64-character buffers, a bounded log line, and state within its
//     declared range; a dropped frame changes nothing.
#include <algorithm>
#include <array>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "ops/decode/monitor_decoders.h"
#include "ops/decode/monitor_ids.h"
#include "ops/decode/monitor_routes.h"
#include "ops/module/mod_codes.h"
#include "ops/module/module_client.h"
#include "tests/fuzz/fuzz_stream.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using payload = std::vector<uint8_t>;

struct unframed {
    std::vector<payload> frames;
    size_t pending = 0;
    bool dropping = false;
    bool escaped = false;
};

// The frame rules as the header states them, in another shape: an escape
// makes the next byte data (plus 0x7D); an unescaped 0x7E or 0x7F ends a
// segment; a segment ended by 0x7F is a frame unless it holds more than
// MODULE_REPLY_BUF bytes.
unframed reference_unframe(const std::vector<uint8_t>& wire)
{
    unframed u;
    payload seg;
    size_t seg_len = 0;
    for (uint8_t b : wire) {
        if (u.escaped) {
            u.escaped = false;
            if (++seg_len <= MODULE_REPLY_BUF)
                seg.push_back(static_cast<uint8_t>(b + 0x7D));
            continue;
        }
        if (b == 0x7D) {
            u.escaped = true;
            continue;
        }
        if (b != 0x7E && b != 0x7F) {
            if (++seg_len <= MODULE_REPLY_BUF)
                seg.push_back(b);
            continue;
        }
        if (b == 0x7F && seg_len <= MODULE_REPLY_BUF)
            u.frames.push_back(seg);
        seg.clear();
        seg_len = 0;
    }
    u.dropping = seg_len > MODULE_REPLY_BUF;
    u.pending = u.dropping ? 0 : seg_len;
    return u;
}

void check_unframer_state(const module_unframer& m)
{
    FUZZ_CHECK(m.pending() <= MODULE_REPLY_BUF, "unframer holds more than one frame");
    FUZZ_CHECK(!m.dropping() || m.pending() == 0, "a dropped frame keeps bytes");
}

// The payloads of one unframer fed the reads as cut.
unframed unframe_chunks(const fuzz::split_stream& s)
{
    // Built in place, not on the stack (its buffer is a whole frame) nor on
    // the heap per run (allocating and filling it cost more than the run).
    alignas(module_unframer) static unsigned char place[sizeof(module_unframer)];
    module_unframer* m = new (place) module_unframer;
    unframed u;
    for (const auto& [off, len] : s.chunks) {
        m->feed(s.bytes.data() + off, len, [&](const uint8_t* p, size_t n) {
            FUZZ_CHECK(n <= MODULE_REPLY_BUF, "frame over the limit handed on");
            u.frames.emplace_back(p, p + n);
        });
        check_unframer_state(*m);
    }
    u.pending = m->pending();
    u.dropping = m->dropping();
    u.escaped = m->in_escape();
    return u;
}

bool same(const unframed& a, const unframed& b)
{
    return a.frames == b.frames && a.pending == b.pending && a.dropping == b.dropping && a.escaped == b.escaped;
}

// ---------------------------------------------------------------- results

// The controls each window has; a write to anything else is a fault.
struct window_ids {
    monitor_target target;
    std::vector<std::span<const int>> tables;
};
constexpr std::array<int, 1> MAIN_IDS{MON_ID_INFO};
const window_ids WINDOWS[] = {
    {monitor_target::main_dialog, {MAIN_IDS}},
    {monitor_target::analog_page, {aiq_value_ids, aiq_min_ids, aiq_max_ids}},
    {monitor_target::digital_page, {diq_di_ids, diq_pi_ids, diq_counter_ids}},
};

bool known_control(const monitor_text_write& w)
{
    for (const window_ids& win : WINDOWS)
        if (win.target == w.target)
            for (std::span<const int> t : win.tables)
                if (std::find(t.begin(), t.end(), w.id) != t.end())
                    return true;
    return false;
}

// UTF-16 units of a well-formed UTF-8 text, or -1 when it is not one.
long utf16_units(std::string_view s)
{
    long units = 0;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        const size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return -1;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<uint8_t>(s[i + k]) & 0xC0) != 0x80)
                return -1;
        units += n == 4 ? 2 : 1;
        i += n;
    }
    return units;
}

constexpr long TEXT_UNITS = 63; // the controls' texts are formed in 64-character buffers
constexpr size_t LOG_VALUE_BYTES = 63;
constexpr int TC_TYPES = 9;

// Frame types the dispatcher routes; every other type is dropped.
constexpr uint8_t ROUTED[] = {MOD_RSP_INFO,      MOD_PUSH_DI,          MOD_PUSH_AI,         MOD_RSP_WEIGHTS,
                              MOD_PUSH_TEMPERATURE, MOD_PUSH_SUB_DI,   MOD_PUSH_SUB_AI,     MOD_PUSH_SUB_TEMPERATURE,
                              MOD_RSP_SUB_INFO,  MOD_PUSH_PI_STATE,    MOD_PUSH_COUNTERS,   MOD_RSP_SAMPLES,
                              MOD_RSP_SUB_SAMPLES, MOD_RSP_SUB_TC_TYPE};

void check_result(const payload& f, const monitor_decode_result& r)
{
    FUZZ_CHECK(r.result == 1 || r.result == -1, "result outside 1 / -1");
    const bool routed = f.size() >= 2 && std::find(std::begin(ROUTED), std::end(ROUTED), f[0]) != std::end(ROUTED);
    if (r.result != 1 || !routed || f.size() != static_cast<size_t>(f[1]) + 2) {
        FUZZ_CHECK(r.result == -1, "a frame of the wrong length or an unrouted type was handled");
        FUZZ_CHECK(r.writes.empty() && r.log.empty() && !r.module_type && !r.slot_codes && !r.tc_index,
                   "a dropped frame carries changes");
        return;
    }
    const uint8_t type = f[0];
    const bool info = type == MOD_RSP_INFO || type == MOD_RSP_SUB_INFO;
    FUZZ_CHECK(r.module_type.has_value() == info && r.slot_codes.has_value() == info,
               "module type and slot codes come only with an info reply");
    FUZZ_CHECK(!r.tc_index || (type == MOD_RSP_SUB_TC_TYPE && *r.tc_index >= 0 && *r.tc_index < TC_TYPES),
               "thermocouple position outside the selector");
    size_t values = 0;
    for (const monitor_text_write& w : r.writes) {
        FUZZ_CHECK(known_control(w), "a write to a control the window does not have");
        const long units = utf16_units(w.text);
        FUZZ_CHECK(units >= 0 && units <= TEXT_UNITS, "text not UTF-8 or over its buffer");
        FUZZ_CHECK(w.text.find('\0') == std::string::npos, "a NUL inside a text");
        values += w.target == monitor_target::analog_page;
    }
    // No window has more controls than a frame could fill: 3 x 32 analog,
    // 64 + 8 + 8 digital, one info line.
    FUZZ_CHECK(r.writes.size() <= 96, "more writes than controls");
    if (!r.log.empty()) {
        FUZZ_CHECK(r.log.size() >= 2 && r.log.compare(r.log.size() - 2, 2, "\r\n") == 0, "log line without its end");
        FUZZ_CHECK(r.log.size() <= values * LOG_VALUE_BYTES + 2, "log longer than its values");
        FUZZ_CHECK(r.log.find("\r\n") == r.log.size() - 2, "one frame logs more than one line");
    }
}

bool same_result(const monitor_decode_result& a, const monitor_decode_result& b)
{
    if (a.result != b.result || a.log != b.log || a.module_type != b.module_type || a.slot_codes != b.slot_codes ||
        a.tc_index != b.tc_index || a.writes.size() != b.writes.size())
        return false;
    for (size_t i = 0; i < a.writes.size(); ++i)
        if (a.writes[i].target != b.writes[i].target || a.writes[i].id != b.writes[i].id ||
            a.writes[i].text != b.writes[i].text)
            return false;
    return true;
}

// What the dialog keeps across frames, changed as monitor_apply changes it.
struct state_model {
    monitor_decode_state decode;
    std::array<uint8_t, 8> slot_codes{};
    int tc_index = 0;
};

void dispatch(const payload& f, state_model& st)
{
    // Exactly the payload's bytes: a read past them is a heap overflow.
    const fuzz::exact_bytes copy(f);
    const monitor_decode_result r = monitor_decode_frame(copy.data(), copy.size(), st.decode);
    check_result(f, r);
    FUZZ_CHECK(same_result(r, monitor_decode_frame(copy.data(), copy.size(), st.decode)),
               "the same frame and state decode differently");
    if (r.result != 1)
        return;
    if (r.module_type)
        st.decode.module_type = *r.module_type;
    if (r.slot_codes)
        st.slot_codes = *r.slot_codes;
    if (r.tc_index)
        st.tc_index = *r.tc_index;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    state_model st;
    st.decode.selected = in.u8() % 7; // "Main", "M1".."M6"
    const uint8_t flags = in.u8();
    st.decode.sample_column = flags & 1;
    st.decode.reference_busy = flags >> 1 & 1;
    st.decode.module_type = in.u8();
    const fuzz::split_stream s = fuzz::read_split_stream(in);

    const unframed cut = unframe_chunks(s);
    const unframed whole = unframe_chunks(fuzz::whole_stream(s.bytes));
    FUZZ_CHECK(same(cut, whole), "payloads depend on where the reads were cut");
    FUZZ_CHECK(same(cut, reference_unframe(s.bytes)), "payloads differ from the frame rules");

    for (const payload& f : cut.frames)
        dispatch(f, st);
    FUZZ_CHECK(st.tc_index >= 0 && st.tc_index < TC_TYPES, "thermocouple position outside the selector");
    return 0;
}
