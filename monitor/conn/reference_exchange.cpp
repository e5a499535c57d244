/*
 * Runs one reference exchange on a thread of its own and reports each step to the caller's
 * function. start() joins any finished thread, sets the state to 1 and launches run(). run()
 * connects, publishes the socket under sock_mu_, sends the request, optionally waits for and
 * decodes a samples answer, then closes and makes its last report. stop() only turns a running
 * state into 0, shuts the published socket down under the same lock to wake run(), and joins, so
 * reports are dropped from then on.
 */
#include "monitor/conn/reference_exchange.h"

#include <algorithm>

#include "link/module_port.h"
#include "platform/bytes/byte_reader.h"
#include "platform/net/sock.h"
#include "platform/net/net_stream.h"

int reference_samples_decode(const uint8_t* reply, int len, std::array<int32_t, 32>& out)
{
    // A failed wait passes -1, which becomes an empty reader; the missing count byte then gives
    // -1.
    byte_reader in(reply, len < 0 ? 0 : static_cast<size_t>(len));
    in.skip(3);
    const size_t claimed = in.u8();
    if (!in.ok())
        return -1;
    // The count is capped by the array and by the whole values present: a count byte of 40 with
    // 100 bytes left after it carries min(40, 32, 25) = 25 values.
    const size_t carried = std::min<size_t>({claimed, out.size(), in.remaining() / 4});
    for (size_t k = 0; k < carried; ++k)
        out[k] = in.be_i32();
    return static_cast<int>(carried);
}

bool reference_exchange::start(const ipv4_endpoint& to, const monitor_timeouts& t, std::vector<uint8_t> request,
                               bool wait_samples, report_fn report)
{
    if (state_.load() == 1)
        return false;
    // Joining before the state goes to 1 keeps a finished thread from being overwritten while
    // still joinable.
    if (thread_.joinable())
        thread_.join(); // the last one has ended: it has made its last report
    state_.store(1);
    try {
        thread_ = std::thread(&reference_exchange::run, this, to, t, std::move(request), wait_samples, std::move(report));
    } catch (...) {
        state_.store(-1);
        return false;
    }
    return true;
}

void reference_exchange::stop()
{
    int32_t expected = 1;
    // Only a running exchange becomes 0; an ended one stays -1, so running() stays false.
    state_.compare_exchange_strong(expected, 0);
    {
        std::lock_guard<std::mutex> lock(sock_mu_);
        if (sock_ >= 0)
            sock_shutdown(sock_);
    }
    if (thread_.joinable())
        thread_.join();
}

void reference_exchange::run(ipv4_endpoint to, monitor_timeouts t, std::vector<uint8_t> request, bool wait_samples,
                             report_fn report)
{
    // Reports stop once the owner has asked the exchange to stop.
    auto tell = [&](const reference_report& r) {
        if (state_.load() == 1)
            report(r);
    };
    reference_report r;
    int s = monitor_open_reference(to, t);
    if (s < 0) {
        r.what = reference_report::step::connect_failed;
        tell(r);
        state_.store(-1);
        return;
    }
    auto release = [&] {
        std::lock_guard<std::mutex> lock(sock_mu_);
        sock_ = -1;
        sock_close(&s);
    };
    {
        std::lock_guard<std::mutex> lock(sock_mu_);
        sock_ = s;
    }
    // stop() may have looked before the socket was stored, so the state is checked again once it
    // is visible.
    if (state_.load() != 1) {
        // Asked to stop while connecting: stop() may have looked before the
        // socket was there.
        release();
        state_.store(-1);
        return;
    }
    r.what = reference_report::step::connected;
    tell(r);
    const int sent = module_send_frame(s, request.data(), request.size());
    if (!wait_samples) {
        r.what = sent > 0 ? reference_report::step::sent : reference_report::step::send_failed;
    } else if (sent <= 0) {
        r.what = reference_report::step::samples_failed;
    } else {
        std::vector<uint8_t> reply(4096);
        const int n = module_wait_sample_reply(s, reply.data(), t);
        r.count = reference_samples_decode(reply.data(), n, r.values);
        r.what = r.count < 0 ? reference_report::step::samples_failed : reference_report::step::samples;
        if (r.count < 0)
            r.count = 0;
    }
    // The socket is closed before the last report, so a caller that starts again on that report
    // finds it gone.
    release();
    tell(r);
    state_.store(-1);
}
