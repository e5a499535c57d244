// The debug console's text path in remote mode: the device's text payloads,
// cut anywhere, through the link's line-end conversion into the console's
// log, as the console's sink does it.
//   - the text handed on and the log do not depend on where the payloads
//     were cut: one payload of the whole stream gives the same;
//   - the text is the device's bytes with CR put before every LF that does
//     not follow a CR, counted over the whole stream (a CR LF cut between
//     two payloads stays one line end), and nothing else changes;
//   - a redraw is asked for exactly when a payload holds an LF;
//   - every byte is counted once, and the log grows by the text decoded in
//     one piece, whatever the cuts.
#include <string>
#include <string_view>

#include <QString>

#include "ops/console_stream.h"
#include "frontend/main/debug_log.h"
#include "tests/fuzz/fuzz_stream.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string reference_lines(const std::vector<uint8_t>& bytes)
{
    std::string out;
    char prev = 0;
    for (uint8_t b : bytes) {
        const char c = static_cast<char>(b);
        if (c == '\n' && prev != '\r')
            out += '\r';
        out += c;
        prev = c;
    }
    return out;
}

// One log per way of feeding, kept for the whole process: a log takes a
// 2 MiB piece at its first text and its shown tail is a 128 KiB copy, both
// far dearer than the run. Each run ends its text with an LF, which
// completes or replaces a character the run left cut, so no run hands
// decoder state to the next.
debug_log& log_of(int which)
{
    static debug_log logs[2];
    return logs[which];
}

struct console_run {
    std::string shown; // the converted text handed to the sink
    qsizetype growth;  // characters the log grew by; -1 when its cap emptied it
};

// The log grows by exactly the characters of the shown text decoded in one
// piece: a byte lost or a character replaced twice at a cut changes the
// count. (Where the cap empties the log depends on the appends, so a run
// that reaches it is not compared.)
console_run run(const fuzz::split_stream& s, debug_log& log)
{
    console_run r;
    std::string& shown = r.shown;
    const char* chunk_begin = nullptr;
    size_t chunk_len = 0;
    debug_link link(debug_mode::remote, 0x7F000001, nullptr, [&](std::string_view text, bool redraw) {
        const bool lf = std::string_view(chunk_begin, chunk_len).find('\n') != std::string_view::npos;
        FUZZ_CHECK(redraw == lf, "redraw asked for without a line end, or missed");
        shown.append(text);
        log.append(text);
    });
    const qsizetype before = log.size();
    for (const auto& [off, len] : s.chunks) {
        chunk_begin = reinterpret_cast<const char*>(s.bytes.data() + off);
        chunk_len = len;
        debug_on_remote_payload(s.bytes.data() + off, len, &link);
    }
    FUZZ_CHECK(link.received() == s.bytes.size(), "received bytes miscounted");
    log.append("\n");
    const qsizetype after = log.size();
    FUZZ_CHECK(after < DEBUG_LOG_CAP, "log over its cap");
    const std::string flushed = shown + "\n";
    r.growth = after >= before ? after - before : -1;
    if (r.growth >= 0)
        FUZZ_CHECK(r.growth == QString::fromUtf8(flushed.data(), static_cast<qsizetype>(flushed.size())).size(),
                   "the log's text is not the device's text decoded in one piece");
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::input in(data, size);
    const fuzz::split_stream s = fuzz::read_split_stream(in);

    const console_run cut = run(s, log_of(0));
    FUZZ_CHECK(cut.shown == reference_lines(s.bytes), "line ends converted wrongly");
    const console_run whole = run(fuzz::whole_stream(s.bytes), log_of(1));
    FUZZ_CHECK(whole.shown == cut.shown, "text depends on where the payloads were cut");
    FUZZ_CHECK(cut.growth < 0 || whole.growth < 0 || cut.growth == whole.growth,
               "log depends on where the payloads were cut");
    return 0;
}
