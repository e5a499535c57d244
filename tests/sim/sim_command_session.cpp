/*
 * Serves the command protocol on one connection. The device answers each frame read, and then the
 * first matching fault in the shared plan shapes what goes out. That fault may send steps first,
 * replace or withhold the reply, delay it, close the connection or append extra frames. The plan
 * is used from every session's thread and locks its list. The debug stream writes on the same
 * stream, so it is stopped before that stream is closed.
 */
#include "tests/sim/sim_command_session.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/net/net_stream.h"

namespace sim {

namespace {

constexpr uint32_t RSP_FLAG = 0x8000;

bytes start_data(const push_spec& p)
{
    bytes d;
    put_le32(d, 1);
    // Start data is the word 1, the size, then a 256-byte path field: path "a.txt" gives 5 bytes
    // and 251 zeros, 264 bytes in all, and longer paths are cut.
    put_le32(d, p.announced ? *p.announced : static_cast<uint32_t>(p.content.size()));
    bytes field = p.path_field;
    if (field.empty()) {
        field.assign(256, 0);
        std::copy_n(p.path.begin(), std::min<size_t>(p.path.size(), 256), field.begin());
    }
    field.resize(256, 0);
    d.insert(d.end(), field.begin(), field.end());
    return d;
}

} // namespace

void fault_plan::add(const fault& f)
{
    std::lock_guard<std::mutex> g(mu_);
    list_.push_back(entry{f, 0});
}

std::optional<fault> fault_plan::take(uint32_t code)
{
    std::lock_guard<std::mutex> g(mu_);
    for (auto it = list_.begin(); it != list_.end(); ++it) {
        if (it->f.on_code != code)
            continue;
        // Each matching entry checked counts this occurrence, and an entry fires when its count
        // reaches at: with at 2 it fires on the third command with that code after it was added.
        if (it->seen++ == it->f.at) {
            fault f = it->f;
            list_.erase(it);
            return f;
        }
    }
    return std::nullopt;
}

void fault_plan::clear()
{
    std::lock_guard<std::mutex> g(mu_);
    list_.clear();
}

command_session::command_session(device& dev, recorder& rec, fault_plan& faults, int sock, const std::string& port)
    : dev_(dev), faults_(faults), io_(sock, rec, port)
{
}

bool command_session::send_and_read_ack(const bytes& payload, segmenting seg, const std::atomic<bool>& stop)
{
    if (!io_.write(frame_encode(payload), seg))
        return false;
    // A missing or cut-off ack is recorded as it came; the push goes on, so
    // a test sees every ack the tool gave or did not give.
    io_.read_ack(5, PUSH_ACK_WAIT_MS, stop);
    return true;
}

bool command_session::send_push(const push_spec& p, segmenting seg, const std::atomic<bool>& stop)
{
    if (!send_and_read_ack(payload(8, start_data(p)), seg, stop))
        return false;
    size_t off = 0;
    // The do-while sends at least one chunk message, one of length 0 for empty content; 10000
    // bytes with chunk 4088 go as 4088, 4088 and 1824.
    do {
        size_t n = std::min(p.chunk, p.content.size() - off);
        bytes d;
        put_le32(d, static_cast<uint32_t>(n));
        d.insert(d.end(), p.content.begin() + static_cast<long>(off), p.content.begin() + static_cast<long>(off + n));
        if (!send_and_read_ack(payload(9, d), seg, stop))
            return false;
        off += n;
    } while (off < p.content.size());
    return !p.send_end || send_and_read_ack(payload(10), seg, stop);
}

bool command_session::send_step(const step& s, segmenting seg, const std::atomic<bool>& stop)
{
    switch (s.kind) {
    case step::frame:
        return io_.write(frame_encode(s.data), seg);
    case step::raw:
        return io_.write(s.data, seg);
    case step::frame_then_ack:
        return send_and_read_ack(s.data, seg, stop);
    case step::push:
        return send_push(s.file, seg, stop);
    }
    return false;
}

void command_session::run(const std::atomic<bool>& stop)
{
    serve(stop);
    // The debug stream's thread writes on io_, so it is joined before io_ is closed.
    debug_.stop();
    io_.close();
}

void command_session::wake()
{
    if (socket() >= 0)
        sock_shutdown(socket());
}

void command_session::serve(const std::atomic<bool>& stop)
{
    // A hang_up device keeps the connection but never reads or replies.
    if (dev_.edit([](const device_state& s) { return s.hang_up; }))
        return;
    bytes cmd;
    while (io_.read_frame(&cmd, stop)) {
        if (cmd.size() < 4)
            continue;
        const uint32_t code = get_le32(cmd.data());
        // The device answers before the silent check, so a silent device still gets every command.
        std::optional<bytes> reply = dev_.answer(cmd);
        if (dev_.edit([](const device_state& s) { return s.silent; }))
            continue;
        if (code == 9 || code == 19) {
            const uint64_t rate = dev_.edit([](device_state& st) { return st.link_bytes_per_s; });
            if (rate > 0) {
                // The chunk is through the link its wire time after it came,
                // or after the chunk before it is through.
                const auto now = std::chrono::steady_clock::now();
                // Wire time per chunk: 1004 bytes at 1000 bytes/s is 1.004 s; taking the later of
                // now and the last end keeps an idle gap from being spent in advance.
                paced_until_ = std::max(paced_until_, now) +
                               std::chrono::nanoseconds(cmd.size() * 1000000000ull / rate);
                std::this_thread::sleep_until(paced_until_);
            }
        }
        if (code == 22)
            debug_.on_text(std::string_view(reinterpret_cast<const char*>(cmd.data()) + 4, cmd.size() - 4));
        std::optional<fault> f = faults_.take(code);
        segmenting seg = f ? f->seg : segmenting::whole;
        // A closing fault skips the before steps and any reply.
        if (f && f->close) {
            io_.close();
            return;
        }
        if (f) {
            for (const step& s : f->before)
                if (!send_step(s, seg, stop))
                    return;
            if (f->reply)
                reply = f->reply;
            // Silence skips the delay and the after payloads too.
            if (f->silence)
                continue;
            // A slow device: the reply waits, in short slices so a stop is seen.
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(f->delay_ms);
            while (std::chrono::steady_clock::now() < until && !stop.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!reply)
            continue;
        bytes out = frame_encode(payload(code | RSP_FLAG, *reply));
        if (f)
            for (const bytes& extra : f->after) {
                bytes e = frame_encode(extra);
                out.insert(out.end(), e.begin(), e.end());
            }
        if (!io_.write(out, seg))
            return;
    }
}

} // namespace sim
