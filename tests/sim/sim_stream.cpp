#include "tests/sim/sim_stream.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/net/net_stream.h"
#include "platform/net/sock_listen.h"

namespace sim {

namespace {

constexpr int SLICE_MS = 50;
// Pauses between segments, so the reader on the other side mostly takes each
// segment in a read of its own. Splits after 0x7D are few and matter most.
constexpr auto BYTE_GAP = std::chrono::microseconds(50);
constexpr auto ESCAPE_GAP = std::chrono::milliseconds(5);

bool send_all(int s, const uint8_t* p, size_t n)
{
    // The socket blocks and has no send time-out: the send ends when every
    // byte is out or the connection fails.
    const std::atomic<int32_t> running{1};
    constexpr size_t PIECE = 1 << 20; // a count sock_send_all's int holds
    for (size_t off = 0; off < n; off += PIECE) {
        const size_t k = std::min(PIECE, n - off);
        if (sock_send_all(s, p + off, k, &running) != static_cast<int>(k))
            return false;
    }
    return true;
}

} // namespace

stream::stream(int sock, recorder& rec, const std::string& port) : sock_(sock), rec_(rec), id_(rec.begin_conn(port))
{
}

stream::~stream()
{
    close();
    if (sock_ >= 0)
        sock_release(sock_);
}

void stream::close()
{
    // The descriptor itself stays open until the stream goes, so a thread
    // that still holds its number never reaches another socket.
    std::lock_guard<std::mutex> g(life_mu_);
    if (sock_ >= 0 && !closed_) {
        sock_shutdown(sock_);
        closed_ = true;
        rec_.end_conn(id_);
    }
}

void stream::hang_up()
{
    // The shutdown first wakes a writer blocked on a peer that reads
    // nothing; once no write holds the number, it is given up.
    close();
    std::lock_guard<std::mutex> w(write_mu_);
    std::lock_guard<std::mutex> g(life_mu_);
    if (sock_ >= 0)
        sock_release(sock_);
    sock_ = -1;
}

bool stream::fill(int timeout_ms, const std::atomic<bool>& stop)
{
    if (sock_ < 0 || closed_)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (stop.load())
            return false;
        const int r = sock_wait_readable(sock_, SLICE_MS);
        if (r < 0)
            return false;
        if (r > 0)
            break;
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    uint8_t buf[65536];
    const long n = sock_recv(sock_, buf, sizeof buf);
    if (n <= 0)
        return false;
    rec_.add_raw(id_, buf, static_cast<size_t>(n));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(head_));
    head_ = 0;
    pending_.insert(pending_.end(), buf, buf + n);
    return true;
}

bool stream::read_frame(bytes* out, const std::atomic<bool>& stop)
{
    for (;;) {
        while (head_ < pending_.size()) {
            if (dec_.feed(pending_[head_++])) {
                *out = dec_.frame();
                rec_.add_frame(id_, *out);
                return true;
            }
        }
        if (!fill(-1, stop))
            return false;
    }
}

bytes stream::read_raw(size_t n, int timeout_ms, const std::atomic<bool>& stop)
{
    bytes out;
    while (out.size() < n) {
        if (head_ == pending_.size() && !fill(timeout_ms, stop))
            break;
        while (head_ < pending_.size() && out.size() < n)
            out.push_back(pending_[head_++]);
    }
    return out;
}

bytes stream::read_ack(size_t n, int timeout_ms, const std::atomic<bool>& stop)
{
    bytes ack = read_raw(n, timeout_ms, stop);
    rec_.add_ack(id_, ack);
    return ack;
}

namespace {

// Waits (at most a second) until every byte sent on `sock` has left in a
// segment (none is queued unsent), so the next send goes out on its own:
// a send while an earlier one still waits for its turn (a loaded machine)
// would otherwise join it in one segment. Where the system cannot tell,
// the pause after each segment is all there is.
void wait_sent(int sock)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (sock_unsent_bytes(sock) > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

bool stream::write(const bytes& b, segmenting seg)
{
    std::lock_guard<std::mutex> g(write_mu_);
    if (sock_ < 0 || closed_)
        return false;
    if (seg == segmenting::whole)
        return send_all(sock_, b.data(), b.size());
    size_t start = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        bool cut = seg == segmenting::byte_by_byte || b[i] == 0x7D || i + 1 == b.size();
        if (!cut)
            continue;
        if (!send_all(sock_, b.data() + start, i + 1 - start))
            return false;
        start = i + 1;
        wait_sent(sock_);
        if (seg == segmenting::byte_by_byte)
            std::this_thread::sleep_for(BYTE_GAP);
        else
            std::this_thread::sleep_for(ESCAPE_GAP);
    }
    return true;
}

} // namespace sim
