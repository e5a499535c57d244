/*
 * Builds module-port payloads (a type byte, a length byte, then data) and plays the simulated
 * module. Each accepted socket becomes a session whose thread reads frames, copies the faults and
 * any script under mu_, answers with the script or the built-in answer(), applies loopback output
 * requests, and sends the framed replies. sessions_ holds the sessions weakly, so the push, stream
 * and I/O-cycle threads send to whichever are still open, with each send serialized by that
 * session's write mutex. stop() ends the two sending threads first, then closes every session,
 * then stops the port.
 */
#include "tests/sim/sim_monitor_module.h"

#include <algorithm>
#include <random>

#include "platform/net/sock_listen.h"

namespace sim {

// ---------------------------------------------------------------- payloads

bytes mon_payload(uint8_t type, const bytes& data)
{
    // Sized once and copied into (GCC 12 misreads an insert after a
    // two-byte initializer list as an overread).
    bytes p(data.size() + 2);
    // Worked example: type 143 with data {0, 2, 0, 5, 0, 7} gives {143, 6, 0, 2, 0, 5, 0, 7}.
    p[0] = type;
    p[1] = static_cast<uint8_t>(data.size());
    std::copy(data.begin(), data.end(), p.begin() + 2);
    return p;
}

// The value is written through its unsigned form, high byte first, so -2 becomes 0xFF, 0xFE.
void put_be16(bytes& b, int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    b.push_back(static_cast<uint8_t>(u >> 8));
    b.push_back(static_cast<uint8_t>(u));
}

// Same for 32 bits, four bytes from the highest down: 258 gives 0, 0, 1, 2.
void put_be32s(bytes& b, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 3; i >= 0; --i)
        b.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

namespace {

// Appends a count byte and the values to the given head. v16 is used when it is non-null,
// otherwise v32, and the count is that vector's size cast to a byte.
bytes values_data(bytes head, const std::vector<int16_t>* v16, const std::vector<int32_t>* v32)
{
    head.push_back(static_cast<uint8_t>(v16 ? v16->size() : v32->size()));
    if (v16)
        for (int16_t v : *v16)
            put_be16(head, v);
    else
        for (int32_t v : *v32)
            put_be32s(head, v);
    return head;
}

// Header of a sub-module values frame: the module number minus one, a 1, then the first channel
// index. Module 2 with first 0 gives {1, 1, 0}.
bytes sub_head(int module, uint8_t first)
{
    return {static_cast<uint8_t>(module - 1), 1, first};
}

} // namespace

// mon_values16(143, 0, {5, 7}) gives 143, 6, 0, 2, 0, 5, 0, 7: the first channel, the count, then
// two big-endian values.
bytes mon_values16(uint8_t type, uint8_t first, const std::vector<int16_t>& values)
{
    return mon_payload(type, values_data({first}, &values, nullptr));
}
bytes mon_values32(uint8_t type, uint8_t first, const std::vector<int32_t>& values)
{
    return mon_payload(type, values_data({first}, nullptr, &values));
}
// The sub forms put the module index and a 1 before first, so their length byte counts two more
// bytes than the plain forms.
bytes mon_sub_values16(uint8_t type, int module, uint8_t first, const std::vector<int16_t>& values)
{
    return mon_payload(type, values_data(sub_head(module, first), &values, nullptr));
}
bytes mon_sub_values32(uint8_t type, int module, uint8_t first, const std::vector<int32_t>& values)
{
    return mon_payload(type, values_data(sub_head(module, first), nullptr, &values));
}

// ---------------------------------------------------------------- answers

namespace {

// The info data: type, slots, version, name, cut or padded with zeros to
// data_len (at least `min_len`).
bytes info_data(bytes head, const mon_module_info& m)
{
    head.push_back(m.type);
    head.insert(head.end(), m.slot_codes.begin(), m.slot_codes.end());
    // The version is padded with '0' or cut to exactly three characters, so "1" goes out as "100"
    // and "1234" as "123".
    std::string v = m.version;
    v.resize(3, '0');
    head.insert(head.end(), v.begin(), v.end());
    // The name is appended whole; sized() then cuts or pads the whole block to data_len.
    head.insert(head.end(), m.name.begin(), m.name.end());
    return head;
}

// A negative length gives an empty data block; otherwise resize truncates or pads with zero bytes.
bytes sized(bytes data, int len)
{
    data.resize(static_cast<size_t>(len < 0 ? 0 : len), 0);
    return data;
}

} // namespace

// A request shorter than two bytes (type and length) never gets an answer. A sub request carries
// its module index in the third byte, the first data byte, and only 0..5 match the six
// sub-modules; any other index gets no answer.
std::optional<bytes> monitor_module::answer(mon_state& st, const bytes& rq)
{
    if (rq.size() < 2)
        return std::nullopt;
    const uint8_t type = rq[0];
    const int m = rq.size() >= 3 ? rq[2] : -1; // module number - 1 of a sub request
    switch (type) {
    case mon::GET_INFO:
        // The main info has no prefix, so its data begins with the type byte.
        return mon_payload(mon::RSP_INFO, sized(info_data({}, st.main), st.main.data_len));
    case mon::GET_SUB_INFO:
        if (m < 0 || m > 5)
            return std::nullopt;
        // Sub info starts with the module index and a 1, the prefix the sub values frames use, and
        // is sized by that sub-module's own data_len.
        return mon_payload(mon::RSP_SUB_INFO,
                           sized(info_data({static_cast<uint8_t>(m), 1}, st.subs[static_cast<size_t>(m)]),
                                 st.subs[static_cast<size_t>(m)].data_len));
    case mon::GET_SAMPLES: {
        // At most 32 samples are sent, the size of the array; with sample_count 5 only the first
        // five go out.
        std::vector<int32_t> v(st.samples.begin(), st.samples.begin() + (st.sample_count > 32 ? 32 : st.sample_count));
        return mon_values32(mon::RSP_SAMPLES, 0, v);
    }
    case mon::GET_SUB_SAMPLES: {
        if (m < 0 || m > 5)
            return std::nullopt;
        std::vector<int32_t> v(st.samples.begin(), st.samples.begin() + (st.sample_count > 32 ? 32 : st.sample_count));
        // The sub answer reuses the main samples and is labelled with module m + 1, so its header
        // carries m back.
        return mon_sub_values32(mon::RSP_SUB_SAMPLES, m + 1, 0, v);
    }
    // A set needs a fifth byte (index 4) holding the new value, and it never produces an answer.
    case mon::SET_SUB_TC:
        if (m >= 0 && m <= 5 && rq.size() >= 5)
            st.tc_index[static_cast<size_t>(m)] = rq[4];
        return std::nullopt;
    case mon::GET_SUB_TC:
        if (m < 0 || m > 5)
            return std::nullopt;
        // The stored index comes back with the two-byte sub prefix: module index 2 holding 7 gives
        // data {2, 1, 7}.
        return mon_payload(mon::RSP_SUB_TC, {static_cast<uint8_t>(m), 1, st.tc_index[static_cast<size_t>(m)]});
    default:
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- loopback

bool mon_loopback::apply(const bytes& rq)
{
    // SET_DQ: type, len, 0, 64, eight bitmap bytes. SET_AQ: type, len, 0, n,
    // n big-endian int16.
    if (rq.size() >= 12 && rq[0] == mon::SET_DQ) {
        // The eight bitmap bytes replace dq whole; output q is bit q % 8 of byte q / 8. The count
        // byte at index 3 is not read.
        std::copy(rq.begin() + 4, rq.begin() + 12, dq.begin());
        return true;
    }
    if (rq.size() >= 4 && rq[0] == mon::SET_AQ) {
        // At most 32 values are taken, the size of aq, and the loop stops at the last complete
        // pair in the request. A short request updates only the channels it carries and leaves the
        // rest as they were.
        const size_t n = std::min<size_t>(rq[3], 32);
        for (size_t i = 0; i < n && 4 + 2 * i + 1 < rq.size(); ++i)
            aq[i] = static_cast<int16_t>(static_cast<uint16_t>(rq[4 + 2 * i] << 8 | rq[5 + 2 * i]));
        return true;
    }
    return false;
}

std::vector<bytes> mon_loopback::frames() const
{
    std::array<uint8_t, 8> di{};
    // Each wired output that is set raises its input bit, and unwired inputs stay 0. Two outputs
    // wired to one input combine by OR.
    for (const auto& [q, in] : digital)
        if ((dq[static_cast<size_t>(q / 8)] >> (q % 8)) & 1)
            di[static_cast<size_t>(in / 8)] |= static_cast<uint8_t>(1u << (in % 8));
    // The stuck input is forced after the wiring, so it overrides whatever its output says.
    if (stuck_di >= 0) {
        const auto bit = static_cast<uint8_t>(1u << (stuck_di % 8));
        auto& b = di[static_cast<size_t>(stuck_di / 8)];
        b = static_cast<uint8_t>(stuck_level ? (b | bit) : (b & ~bit));
    }
    // Digital frame data: first 0, count 64 bits, then the eight bitmap bytes.
    bytes d{0, 64};
    d.insert(d.end(), di.begin(), di.end());
    std::vector<bytes> out{mon_payload(mon::PUSH_DI, d)};

    std::array<int16_t, 8> ai{};
    // Only channels 0..7 are shown, so an output wired to a higher channel is dropped.
    for (const auto& [q, in] : analog)
        if (in < 8)
            ai[static_cast<size_t>(in)] = aq[static_cast<size_t>(q)];
    // The offset is added after the wiring, so an unwired offset channel reads offset_raw alone.
    if (offset_ai >= 0 && offset_ai < 8)
        ai[static_cast<size_t>(offset_ai)] = static_cast<int16_t>(ai[static_cast<size_t>(offset_ai)] + offset_raw);
    // A silent channel splits the run: the channels before it, then after.
    const int gap = silent_ai >= 0 && silent_ai < 8 ? silent_ai : 8;
    // Example: silent_ai 3 sends channels 0..2 with first 0, then channels 4..7 with first 4.
    // silent_ai 0 sends only the second frame and silent_ai 7 only the first. With no silent
    // channel, gap is 8 and one frame carries all eight.
    if (gap > 0)
        out.push_back(mon_values16(mon::PUSH_AI, 0, std::vector<int16_t>(ai.begin(), ai.begin() + gap)));
    if (gap + 1 < 8)
        out.push_back(mon_values16(mon::PUSH_AI, static_cast<uint8_t>(gap + 1),
                                   std::vector<int16_t>(ai.begin() + gap + 1, ai.end())));
    return out;
}

// ---------------------------------------------------------------- sessions

class monitor_module::session {
public:
    // Each session opens its own connection record in the recorder under the port name "monitor".
    session(int sock, recorder& rec) : s_(sock, rec, "monitor") {}

    // One message out, whole, unless the port stops or the peer goes. The
    // send never blocks for long: a stopped stream must be able to end even
    // when the monitor has stopped reading.
    bool send(const bytes& wire, const std::atomic<bool>& stop)
    {
        // The write mutex keeps the session thread, a push, the stream and the cycle thread from
        // interleaving the bytes of their messages.
        std::lock_guard<std::mutex> g(wmu_);
        size_t off = 0;
        while (off < wire.size()) {
            if (stop.load() || closed_.load())
                return false;
            // Waiting in 50 ms slices lets stop and closed_ be rechecked between waits. An error
            // ends the send, and a timeout loops.
            const int r = sock_wait_writable(s_.socket(), 50);
            if (r < 0)
                return false;
            if (r == 0)
                continue;
            // A partial send advances off and the rest is retried. SOCK_NOTHING_YET means nothing
            // was taken this time and is retried too; zero or any other negative result ends the
            // send.
            const long n = sock_send_now(s_.socket(), wire.data() + off, wire.size() - off);
            if (n == SOCK_NOTHING_YET)
                continue;
            if (n <= 0)
                return false;
            off += static_cast<size_t>(n);
        }
        return true;
    }
    void close()
    {
        // The flag is set before the shutdown, so sessions() stops listing the session and pending
        // sends give up at their next check.
        closed_ = true;
        s_.close();
    }
    // The module itself hangs up (its session thread only): no send of
    // this session's holds the socket once it goes.
    void hang_up()
    {
        closed_ = true;
        s_.close();
        // The flag and the shutdown come before wmu_ is taken, so a send waiting on the socket
        // sees them and releases the lock; only then is the descriptor given up.
        std::lock_guard<std::mutex> g(wmu_);
        s_.hang_up();
    }
    bool closed() const { return closed_.load(); }
    stream& io() { return s_; }

private:
    stream s_;
    std::mutex wmu_;
    std::atomic<bool> closed_{false};
};

namespace {

// What the acceptor owns: runs the shared session.
class session_runner final : public acceptor::connection {
public:
    // keep_ holds the session alive for as long as the acceptor owns the runner. The run lambda
    // captures only a raw pointer, and sessions_ holds weak pointers.
    session_runner(std::shared_ptr<void> keep, std::function<void(const std::atomic<bool>&)> run)
        : keep_(std::move(keep)), run_(std::move(run))
    {
    }
    void run(const std::atomic<bool>& stop) override { run_(stop); }

private:
    std::shared_ptr<void> keep_;
    std::function<void(const std::atomic<bool>&)> run_;
};

} // namespace

// The acceptor gets make_session as its factory and calls it for each accepted socket.
monitor_module::monitor_module(recorder& rec)
    : rec_(rec), port_([this](int sock) { return make_session(sock); })
{
}

monitor_module::~monitor_module()
{
    stop();
}

bool monitor_module::start(std::string_view key, uint16_t port)
{
    return port_.start(key, port);
}

bool monitor_module::start_at(const ipv4_endpoint& addr)
{
    return port_.start_at(addr);
}

void monitor_module::stop()
{
    stop_io_cycle();
    stop_stream();
    close_connections();
    port_.stop();
}

std::unique_ptr<acceptor::connection> monitor_module::make_session(int sock)
{
    // The session is registered under sess_mu_ and wait_connections is woken before the acceptor
    // runs it.
    auto s = std::make_shared<session>(sock, rec_);
    {
        std::lock_guard<std::mutex> g(sess_mu_);
        sessions_.push_back(s);
    }
    sess_cv_.notify_all();
    session* raw = s.get();
    return std::make_unique<session_runner>(s, [this, raw](const std::atomic<bool>& stop) {
        bytes rq;
        int requests = 0;
        // read_frame returns false on stop, peer close or a socket error, and that ends the loop.
        while (raw->io().read_frame(&rq, stop)) {
            ++requests;
            std::vector<bytes> out;
            mon_faults f;
            reply_fn script;
            {
                // The faults and the script are copied under mu_, so the sends below run without
                // holding it.
                std::lock_guard<std::mutex> g(mu_);
                f = faults_;
                if (!rq.empty()) {
                    auto it = scripts_.find(rq[0]);
                    if (it != scripts_.end())
                        script = it->second;
                }
                // A script for this type replaces the built-in answer, but the loopback below
                // still applies output requests.
                if (!script)
                    if (std::optional<bytes> a = answer(state_, rq))
                        out.push_back(*a);
                if (state_.loopback.on && state_.loopback.apply(rq)) {
                    // With the I/O cycle on, the new outputs are queued with the time they were
                    // taken and the cycle thread shows them later. Otherwise the input frames go
                    // out right after the answer.
                    if (cycle_on_.load())
                        outputs_.push_back({std::chrono::steady_clock::now(), state_.loopback.dq, state_.loopback.aq});
                    else
                        for (bytes& fr : state_.loopback.frames())
                            out.push_back(std::move(fr));
                }
            }
            // The script runs outside mu_, so it can call edit or set_reply without blocking on
            // the lock.
            if (script)
                out = script(rq);
            // silent drops every reply, loopback frames included. Foreign frames go out only when
            // there is something to answer: foreign_frames 2 sends the foreign frame twice before
            // each answer.
            if (!f.silent && !out.empty()) {
                for (int i = 0; i < f.foreign_frames; ++i)
                    if (!raw->send(frame_encode(f.foreign_frame), stop))
                        break;
                for (const bytes& a : out)
                    if (!raw->send(frame_encode(a), stop))
                        break;
            }
            // Example: close_after_requests 0 hangs up after the first request once its answer is
            // sent, and 3 after the third.
            if (f.close_after_requests >= 0 && requests >= f.close_after_requests) {
                raw->hang_up();
                break;
            }
        }
        // After a normal end the session is closed and any waiter on sess_cv_ is woken.
        raw->close();
        sess_cv_.notify_all();
    });
}

std::vector<std::shared_ptr<monitor_module::session>> monitor_module::sessions() const
{
    // Expired weak pointers and closed sessions are skipped here, though they stay in the list.
    std::vector<std::shared_ptr<session>> out;
    std::lock_guard<std::mutex> g(sess_mu_);
    for (const auto& w : sessions_)
        if (auto s = w.lock(); s && !s->closed())
            out.push_back(std::move(s));
    return out;
}

size_t monitor_module::open_connections() const
{
    return sessions().size();
}

bool monitor_module::wait_connections(size_t n, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // open_connections takes sess_mu_ itself, so the lock below is taken only after it returns.
    // The 5 ms wait bounds each pass in case no notification comes.
    while (open_connections() < n) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::unique_lock<std::mutex> g(sess_mu_);
        sess_cv_.wait_for(g, std::chrono::milliseconds(5));
    }
    return true;
}

void monitor_module::set_reply(uint8_t request_type, bytes reply_payload)
{
    // The payload is copied into the script, which returns it for every request of that type.
    set_reply_fn(request_type, [reply_payload](const bytes&) { return std::vector<bytes>{reply_payload}; });
}

void monitor_module::set_reply_fn(uint8_t request_type, reply_fn fn)
{
    std::lock_guard<std::mutex> g(mu_);
    scripts_[request_type] = std::move(fn);
}

void monitor_module::clear_reply(uint8_t request_type)
{
    std::lock_guard<std::mutex> g(mu_);
    scripts_.erase(request_type);
}

bool monitor_module::push(const bytes& payload)
{
    return push_raw({frame_encode(payload)});
}

bool monitor_module::push_raw(const std::vector<bytes>& segments)
{
    // never stays false, so a push ends only on a closed session, a socket error or a full send.
    const std::atomic<bool> never{false};
    bool any = false;
    for (const auto& s : sessions()) {
        bool ok = true;
        for (const bytes& seg : segments) {
            // Once a segment fails, the rest for that session are skipped through ok, but the 5 ms
            // pauses still run.
            ok = ok && s->send(seg, never);
            if (segments.size() > 1)
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // each segment read alone
        }
        // Returns true when at least one session took every segment.
        any = any || ok;
    }
    return any;
}

void monitor_module::close_connections()
{
    for (const auto& s : sessions())
        s->close();
}

void monitor_module::start_stream(std::function<bytes(uint64_t)> make, std::chrono::microseconds period,
                                  std::function<void(uint64_t)> sent_at)
{
    // Any running stream is joined first, so its fields can be replaced while no thread reads
    // them.
    stop_stream();
    stream_make_ = std::move(make);
    stream_sent_at_ = std::move(sent_at);
    stream_period_ = period;
    streamed_ = 0;
    stream_stop_ = false;
    stream_thread_ = std::thread([this] { stream_loop(); });
}

void monitor_module::stop_stream()
{
    stream_stop_ = true;
    if (stream_thread_.joinable())
        stream_thread_.join();
}

void monitor_module::stream_loop()
{
    auto next = std::chrono::steady_clock::now();
    uint64_t seq = 0;
    // seq counts the frames built so far; streamed_ is set after each round of sends to the number
    // already handed to the sessions.
    while (!stream_stop_.load()) {
        const auto conns = sessions();
        if (conns.empty()) {
            // Nobody to send to: the period starts again with the next
            // connection instead of catching up in a burst.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            next = std::chrono::steady_clock::now();
            continue;
        }
        const bytes wire = frame_encode(stream_make_(seq));
        // sent_at sees each seq after its frame is built and before any session's send.
        if (stream_sent_at_)
            stream_sent_at_(seq);
        for (const auto& s : conns)
            s->send(wire, stream_stop_);
        streamed_ = ++seq;
        // Deadlines advance from the first send, so after a slow send the sleeps shorten until the
        // schedule is met again. A zero period sends back to back.
        if (stream_period_.count() > 0) {
            next += stream_period_;
            std::this_thread::sleep_until(next);
        }
    }
}

void monitor_module::start_io_cycle(std::chrono::milliseconds min, std::chrono::milliseconds max,
                                    std::chrono::milliseconds lag)
{
    stop_io_cycle();
    {
        std::lock_guard<std::mutex> g(mu_);
        // outputs_ starts with one entry stamped at the earliest possible time, so the first cycle
        // has the current outputs to show even with a large lag.
        outputs_.assign(1, {std::chrono::steady_clock::time_point::min(), state_.loopback.dq, state_.loopback.aq});
    }
    cycles_ = 0;
    cycle_on_ = true;
    cycle_stop_ = false;
    // A negative lag is clamped to zero.
    cycle_thread_ = std::thread([this, min, max, lag] { cycle_loop(min, max, std::max(lag, {})); });
}

void monitor_module::stop_io_cycle()
{
    cycle_stop_ = true;
    if (cycle_thread_.joinable())
        cycle_thread_.join();
    // cycle_on_ is cleared only after the join, so requests taken in the meantime still queue
    // instead of answering with frames.
    cycle_on_ = false;
}

void monitor_module::cycle_loop(std::chrono::milliseconds min, std::chrono::milliseconds max,
                                std::chrono::milliseconds lag)
{
    std::mt19937 rng(std::random_device{}());
    // When max is below min, both bounds become min.
    std::uniform_int_distribution<long> period(min.count(), std::max(min, max).count());
    auto next = std::chrono::steady_clock::now();
    while (!cycle_stop_.load()) {
        next += std::chrono::milliseconds(period(rng));
        // Sleep in short slices so that a stop never waits a whole cycle.
        while (!cycle_stop_.load() && std::chrono::steady_clock::now() < next)
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                std::chrono::milliseconds(5), next - std::chrono::steady_clock::now()));
        if (cycle_stop_.load())
            break;
        const auto now = std::chrono::steady_clock::now();
        // A late wake-up does not catch up in a burst.
        if (next < now)
            next = now;
        std::vector<bytes> frames;
        {
            std::lock_guard<std::mutex> g(mu_);
            // The inputs show the last outputs the module took at least
            // `lag` ago; older entries are of no more use.
            size_t k = 0;
            // k moves to the last entry taken at least lag ago and the earlier ones are dropped,
            // so the front holds the outputs to show. Example with lag 20 ms and entries at min,
            // now-30 ms and now-10 ms: k stops at 1, the min entry is erased and the now-30 ms
            // outputs are shown.
            while (k + 1 < outputs_.size() && outputs_[k + 1].at <= now - lag)
                ++k;
            outputs_.erase(outputs_.begin(), outputs_.begin() + static_cast<std::ptrdiff_t>(k));
            // A copy of the loopback with the delayed outputs builds the frames, so wiring and
            // faults apply as they are now while state_ keeps the latest outputs.
            mon_loopback shown = state_.loopback;
            shown.dq = outputs_.front().dq;
            shown.aq = outputs_.front().aq;
            if (shown.on)
                frames = shown.frames();
        }
        // Frames go out after mu_ is released, and a failed send skips the rest of the frames for
        // that session only.
        for (const auto& s : sessions())
            for (const bytes& f : frames)
                if (!s->send(frame_encode(f), cycle_stop_))
                    break;
        ++cycles_;
    }
}

} // namespace sim
