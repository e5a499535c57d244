// The two limits of every reply wait on the command link:
// - the per-arrival time-out (the caller's seconds): it starts again with
//   every read from the device, so a device that keeps sending keeps the
//   wait alive;
// - an overall deadline, REPLY_OVERALL_FACTOR times that time-out counted
//   from the send of the request, so a device that trickles bytes, sends
//   other replies or 0x7E without end cannot hold a wait (and the thread
//   waiting, possibly the user-interface thread) for ever.
// The wait fails like a time-out when either limit passes.
#pragma once

#include <algorithm>
#include <chrono>

constexpr int REPLY_OVERALL_FACTOR = 4;

class reply_deadline {
public:
    using clock = std::chrono::steady_clock;

    // `sent`: when the request went out (the overall deadline counts from
    // there); now when the caller does not know.
    explicit reply_deadline(int timeout_ms, clock::time_point sent = clock::now())
        : timeout_(std::max(timeout_ms, 0)), arrival_(clock::now() + timeout_),
          overall_(sent + timeout_ * REPLY_OVERALL_FACTOR)
    {
    }

    // Something arrived from the device: the per-arrival time-out starts again.
    void arrived(clock::time_point now = clock::now()) { arrival_ = now + timeout_; }

    // The earlier of the two limits.
    clock::time_point next() const { return std::min(arrival_, overall_); }
    bool passed(clock::time_point now = clock::now()) const { return now >= next(); }
    // Milliseconds left until next(), at least 0 (for poll()).
    int remaining_ms(clock::time_point now = clock::now()) const
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next() - now).count();
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
    }

private:
    std::chrono::milliseconds timeout_;
    clock::time_point arrival_;
    clock::time_point overall_;
};
