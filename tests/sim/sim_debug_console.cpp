/*
 * Runs the simulated device's debug output in two places. One is a plain-text port whose sessions
 * each play a copy of the port's script and then answer received lines. The other is a stream on a
 * command connection that plays the device's remote_debug script as LINK_RSP_DEBUG_TEXT frames on
 * its own thread. Both use send_debug_script: segments with pauses, then a flood of numbered
 * lines. debug_port keeps its open sessions in a set under mu_.
 */
#include "tests/sim/sim_debug_console.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/net/net_stream.h"

namespace sim {

namespace {

constexpr size_t FLOOD_LINE = 64;
constexpr size_t FLOOD_SEND = 65536;      // plain text per send
constexpr size_t FLOOD_FRAME_TEXT = 4032; // text per LINK_RSP_DEBUG_TEXT frame
constexpr int READ_SLICE_MS = 50;

// Sleeps up to `ms` in short slices; false when *stop turned true.
bool pause(int ms, const std::atomic<bool>& stop)
{
    // Slices are at most 5 ms, so a stop is seen within about one slice, and the final check
    // catches one in the last slice.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (stop.load())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 5)));
    }
    return !stop.load();
}

} // namespace

bytes debug_text_frame(std::string_view text)
{
    return frame_encode(payload(SIM_RSP_DEBUG_TEXT, text));
}

bytes debug_flood_text(uint64_t first, size_t n)
{
    bytes out;
    out.reserve(n + FLOOD_LINE);
    static constexpr std::string_view letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    char number[24];
    for (uint64_t i = first; out.size() < n; ++i) {
        // 63 printable bytes and LF: digits and letters only, nothing the
        // frame codec escapes.
        std::snprintf(number, sizeof number, "line %012llu ", static_cast<unsigned long long>(i % 1000000000000ull));
        const std::string_view head(number);
        out.insert(out.end(), head.begin(), head.end());
        // The head "line ", 12 digits and a space is 18 bytes, so 45 letters and the LF make 64;
        // the modulo keeps the number at 12 digits.
        out.insert(out.end(), letters.begin(), letters.begin() + static_cast<long>(FLOOD_LINE - 1 - head.size()));
        out.push_back('\n');
    }
    out.resize(n);
    return out;
}

bool send_debug_script(stream& io, const debug_script& s, bool framed, const std::atomic<bool>& stop)
{
    for (const bytes& seg : s.segments) {
        if (stop.load() || !io.write(seg, segmenting::whole))
            return false;
        if (s.gap_ms > 0 && !pause(s.gap_ms, stop))
            return false;
    }
    uint64_t sent = 0, line = 0;
    while (sent < s.flood_bytes && !stop.load()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(FLOOD_SEND, s.flood_bytes - sent));
        const bytes text = debug_flood_text(line, n);
        // FLOOD_SEND is a multiple of 64, so each full send ends on a line and the next starts at
        // the following number; only the last send can cut a line.
        line += n / FLOOD_LINE;
        bytes out;
        if (!framed) {
            out = text;
        } else {
            // The text needs no escapes, so a full frame is 4032 text bytes, the 4-byte code and 2
            // delimiters; 65536 bytes go as 16 full frames and one of 1024.
            for (size_t off = 0; off < text.size(); off += FLOOD_FRAME_TEXT) {
                const size_t k = std::min(FLOOD_FRAME_TEXT, text.size() - off);
                const bytes f = debug_text_frame(
                    std::string_view(reinterpret_cast<const char*>(text.data()) + off, k));
                out.insert(out.end(), f.begin(), f.end());
            }
        }
        if (!io.write(out, segmenting::whole))
            return false;
        sent += n;
    }
    if (s.close_after && !stop.load())
        io.close();
    return true;
}

// ---------------------------------------------------------------- debug port

class debug_port::session final : public acceptor::connection {
public:
    session(debug_port& port, int sock) : port_(port), io_(sock, port.rec_, "debug")
    {
        std::lock_guard<std::mutex> g(port_.mu_);
        port_.open_.insert(this);
    }
    ~session() override
    {
        std::lock_guard<std::mutex> g(port_.mu_);
        port_.open_.erase(this); // a session that never ran
    }

    void run(const std::atomic<bool>& stop) override
    {
        debug_script script;
        {
            std::lock_guard<std::mutex> g(port_.mu_);
            // Copied, so a set_script after this connection began does not change what it sends.
            script = port_.script_;
        }
        // With close_after the script has closed the stream, so no lines are read.
        if (send_debug_script(io_, script, false, stop) && !script.close_after)
            serve(stop);
        io_.close();
        std::lock_guard<std::mutex> g(port_.mu_);
        port_.open_.erase(this);
    }
    void wake() override { sock_shutdown(io_.socket()); }

    bool send(const bytes& b) { return io_.write(b, segmenting::whole); }
    void close() { io_.close(); }

private:
    // Reads until the peer closes, recording every byte and answering each
    // line that ends in LF.
    void serve(const std::atomic<bool>& stop)
    {
        std::string line;
        uint8_t buf[4096];
        while (!stop.load()) {
            // Waiting in 50 ms slices lets the loop see *stop when no data arrives.
            const int r = sock_wait_readable(io_.socket(), READ_SLICE_MS);
            if (r < 0)
                return;
            if (r == 0)
                continue;
            const long n = sock_recv(io_.socket(), buf, sizeof buf);
            if (n <= 0)
                return;
            // Every byte is recorded before parsing, including a last line with no LF, which is
            // never answered.
            port_.rec_.add_raw(io_.record_id(), buf, static_cast<size_t>(n));
            for (long i = 0; i < n; ++i) {
                if (buf[i] != '\n') {
                    line.push_back(static_cast<char>(buf[i]));
                    continue;
                }
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                answer(line);
                line.clear();
            }
        }
    }

    void answer(const std::string& line)
    {
        answer_fn f;
        {
            std::lock_guard<std::mutex> g(port_.mu_);
            // Copied under mu_ and called without it, so the callback and its write do not hold up
            // send, close_all or new sessions.
            f = port_.answer_;
        }
        if (!f)
            return;
        const std::string a = f(line);
        if (!a.empty())
            io_.write(bytes(a.begin(), a.end()), segmenting::whole);
    }

    debug_port& port_;
    stream io_;
};

debug_port::debug_port(recorder& rec)
    : rec_(rec), port_([this](int sock) -> std::unique_ptr<acceptor::connection> {
          return std::make_unique<session>(*this, sock);
      })
{
}

debug_port::~debug_port()
{
    port_.stop();
}

void debug_port::set_script(const debug_script& s)
{
    std::lock_guard<std::mutex> g(mu_);
    script_ = s;
}

void debug_port::set_answer(answer_fn f)
{
    std::lock_guard<std::mutex> g(mu_);
    answer_ = std::move(f);
}

bool debug_port::send(const bytes& b)
{
    std::lock_guard<std::mutex> g(mu_);
    bool any = false;
    // The send comes first, so the || never skips a session once one has succeeded.
    for (session* s : open_)
        any = s->send(b) || any;
    return any;
}

void debug_port::close_all()
{
    std::lock_guard<std::mutex> g(mu_);
    for (session* s : open_)
        s->close();
}

size_t debug_port::open_connections() const
{
    std::lock_guard<std::mutex> g(mu_);
    return open_.size();
}

// ---------------------------------------------------------------- remote stream

remote_debug_stream::remote_debug_stream(device& dev, stream& io) : dev_(dev), io_(io) {}

remote_debug_stream::~remote_debug_stream()
{
    stop();
}

void remote_debug_stream::on_text(std::string_view text)
{
    if (text == SIM_DEBUG_STOP) {
        stop();
        return;
    }
    if (text != SIM_DEBUG_START || running_.load())
        return;
    // A finished thread is still joinable, and assigning a new thread over it would call
    // std::terminate.
    stop(); // joins a stream that ran out by itself
    const debug_script script = dev_.edit([](device_state& s) { return s.remote_debug; });
    running_ = true;
    thread_ = std::thread([this, script] {
        send_debug_script(io_, script, true, stop_flag_);
        running_ = false;
    });
}

void remote_debug_stream::stop()
{
    stop_flag_ = true;
    if (thread_.joinable())
        thread_.join();
    // Cleared after the join, so a later start word starts a fresh stream.
    stop_flag_ = false;
    running_ = false;
}

} // namespace sim
