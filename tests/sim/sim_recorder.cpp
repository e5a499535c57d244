/*
 * Keeps one record per connection under a single mutex. begin_conn appends a record and returns
 * its index, which every add_ and end_conn call uses, and each change wakes wait_for. Raw bytes
 * and frames are stored only while keep_ is set, but acknowledgements are always stored. Readers
 * get copies, so tests can inspect them while the ports keep writing.
 */
#include "tests/sim/sim_recorder.h"

namespace sim {

void recorder::set_keep_bytes(bool keep)
{
    std::lock_guard<std::mutex> g(mu_);
    keep_ = keep;
}

bool recorder::keep_bytes() const
{
    std::lock_guard<std::mutex> g(mu_);
    return keep_;
}

int recorder::begin_conn(const std::string& port)
{
    std::lock_guard<std::mutex> g(mu_);
    conns_.push_back(conn_record{port, {}, {}, {}, false});
    cv_.notify_all();
    // The index is the record's position in conns_, which only grows, so it stays valid for the
    // recorder's life.
    return static_cast<int>(conns_.size()) - 1;
}

void recorder::add_raw(int conn, const uint8_t* p, size_t n)
{
    std::lock_guard<std::mutex> g(mu_);
    // Waiters are woken even when the bytes are not kept.
    if (keep_)
        conns_.at(conn).raw.insert(conns_.at(conn).raw.end(), p, p + n);
    cv_.notify_all();
}

void recorder::add_frame(int conn, const bytes& frame)
{
    std::lock_guard<std::mutex> g(mu_);
    if (keep_)
        conns_.at(conn).frames.push_back(frame);
    cv_.notify_all();
}

void recorder::add_ack(int conn, const bytes& ack)
{
    std::lock_guard<std::mutex> g(mu_);
    conns_.at(conn).acks.push_back(ack);
    cv_.notify_all();
}

void recorder::end_conn(int conn)
{
    std::lock_guard<std::mutex> g(mu_);
    conns_.at(conn).closed = true;
    cv_.notify_all();
}

std::vector<conn_record> recorder::conns() const
{
    std::lock_guard<std::mutex> g(mu_);
    // A copy is returned, so the caller reads it without holding the lock.
    return conns_;
}

conn_record recorder::conn(int i) const
{
    std::lock_guard<std::mutex> g(mu_);
    return conns_.at(static_cast<size_t>(i));
}

size_t recorder::conn_count() const
{
    std::lock_guard<std::mutex> g(mu_);
    return conns_.size();
}

std::vector<bytes> recorder::frames(const std::string& port) const
{
    std::lock_guard<std::mutex> g(mu_);
    std::vector<bytes> out;
    // An empty port name matches every connection.
    for (const conn_record& c : conns_)
        if (port.empty() || c.port == port)
            out.insert(out.end(), c.frames.begin(), c.frames.end());
    return out;
}

bytes recorder::raw(const std::string& port) const
{
    std::lock_guard<std::mutex> g(mu_);
    bytes out;
    for (const conn_record& c : conns_)
        if (port.empty() || c.port == port)
            out.insert(out.end(), c.raw.begin(), c.raw.end());
    return out;
}

size_t recorder::conn_count(const std::string& port) const
{
    std::lock_guard<std::mutex> g(mu_);
    size_t n = 0;
    for (const conn_record& c : conns_)
        n += c.port == port;
    return n;
}

bool recorder::wait_for(const std::function<bool(const std::vector<conn_record>&)>& pred,
                        std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> g(mu_);
    // The predicate is checked at once and after each notification while mu_ is held, so it must
    // not call back into the recorder.
    return cv_.wait_for(g, limit, [&] { return pred(conns_); });
}

} // namespace sim
