// One exchange with a reference device of the main dialog's hidden rows:
// connect, send one request, for a sample request wait for its answer,
// close. It runs on a thread of its own, so the window never waits on a
// reference device; what happens is reported from that thread, in order,
// to a function that must only hand it over (post it to the window).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "monitor/conn/monitor_conn.h"

struct reference_report {
    enum class step {
        connected,      // the connection is made; the request goes next
        connect_failed, // no connection (the exchange ends)
        sent,           // an output request went out (the exchange ends)
        send_failed,    // the request could not be sent (the exchange ends)
        samples,        // the samples answer came (the exchange ends)
        samples_failed, // no samples answer (the exchange ends)
    };
    step what = step::connect_failed;
    // With step::samples: the values the answer carries, at most 32 and
    // never more than its count byte says.
    std::array<int32_t, 32> values{};
    int count = 0;
};

// The values of a samples answer (type, length, first, count, then the
// values) into out: how many it carries, or -1 when it has no count byte.
int reference_samples_decode(const uint8_t* reply, int len, std::array<int32_t, 32>& out);

class reference_exchange {
public:
    using report_fn = std::function<void(const reference_report&)>;

    reference_exchange() = default;
    reference_exchange(const reference_exchange&) = delete;
    reference_exchange& operator=(const reference_exchange&) = delete;
    ~reference_exchange() { stop(); }

    // Starts one exchange with `to`: `request` is sent once connected; with
    // wait_samples the exchange then waits for the MOD_RSP_SAMPLES answer
    // (module_wait_sample_reply's bounds). false, and nothing started, while
    // an earlier exchange is still running.
    bool start(const ipv4_endpoint& to, const monitor_timeouts& t, std::vector<uint8_t> request, bool wait_samples,
               report_fn report);
    // An exchange has started and not yet made its last report.
    bool running() const { return state_.load() == 1; }
    // Asks a running exchange to stop, wakes its socket and joins it (a
    // connect in progress ends within the reference connect time-out). No
    // report comes after it returns.
    void stop();

private:
    void run(ipv4_endpoint to, monitor_timeouts t, std::vector<uint8_t> request, bool wait_samples, report_fn report);

    std::thread thread_;
    std::atomic<int32_t> state_{-1}; // 1 running, 0 asked to stop, -1 ended
    // The exchange's socket while it is open; stop() shuts it down under
    // the lock, so it never meets a descriptor closed and reused meanwhile.
    std::mutex sock_mu_;
    int sock_ = -1;
};
