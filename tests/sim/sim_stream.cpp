#include "tests/sim/sim_stream.h"

#include <cerrno>
#include <chrono>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

constexpr int SLICE_MS = 50;
// Pauses between segments, so the reader on the other side mostly takes each
// segment in a read of its own. Splits after 0x7D are few and matter most.
constexpr auto BYTE_GAP = std::chrono::microseconds(50);
constexpr auto ESCAPE_GAP = std::chrono::milliseconds(5);

bool send_all(int s, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::send(s, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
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
        ::close(sock_);
}

void stream::close()
{
    // The descriptor itself stays open until the stream goes, so a thread
    // that still holds its number never reaches another socket.
    if (sock_ >= 0 && !closed_) {
        ::shutdown(sock_, SHUT_RDWR);
        closed_ = true;
        rec_.end_conn(id_);
    }
}

bool stream::fill(int timeout_ms, const std::atomic<bool>& stop)
{
    if (sock_ < 0 || closed_)
        return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (stop.load())
            return false;
        pollfd p{sock_, POLLIN, 0};
        int r = ::poll(&p, 1, SLICE_MS);
        if (r < 0 && errno != EINTR)
            return false;
        if (r > 0)
            break;
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
    uint8_t buf[65536];
    ssize_t n;
    do
        n = ::recv(sock_, buf, sizeof buf, 0);
    while (n < 0 && errno == EINTR);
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
// would otherwise join it in one segment.
void wait_sent(int sock)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    int queued = 0;
    while (ioctl(sock, SIOCOUTQNSD, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

bool stream::write(const bytes& b, segmenting seg)
{
    if (sock_ < 0 || closed_)
        return false;
    std::lock_guard<std::mutex> g(write_mu_);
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
