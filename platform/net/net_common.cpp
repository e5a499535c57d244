// The parts of the socket layer that are the same on every system: address
// parsing, the test guard, the poll set's bookkeeping and sliced waits.
#include "platform/net/net_common.h"

#include <algorithm>
#include <chrono>
#include <climits>

#include "platform/net/sock.h"

namespace {

// Armed alone, the guard refuses everything but loopback; own-namespace lets everything through.
std::atomic<bool> g_guard_armed{false};
std::atomic<bool> g_guard_own_namespace{false};

} // namespace

int net_seconds_to_ms(int seconds)
{
    // The product is taken in long long so it cannot overflow before clamping: 3,000,000 s gives
    // 3,000,000,000, clamped to INT_MAX.
    long long ms = static_cast<long long>(seconds) * 1000;
    if (ms > INT_MAX)
        return INT_MAX;
    if (ms < INT_MIN)
        return INT_MIN;
    return static_cast<int>(ms);
}

int net_wait_sliced(int timeout_ms, const std::atomic<int32_t>* running, const std::function<int(int)>& wait_once)
{
    constexpr long long STOP_SLICE_MS = 100;
    using clock = std::chrono::steady_clock;
    // A negative timeout puts the deadline in the past, so there is a single wait of 0 ms.
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left < 0)
            left = 0;
        // With a stop flag each wait lasts at most 100 ms, so a stop is seen within about one
        // slice; with no flag the whole remainder is one wait.
        const long long wait = running ? std::min<long long>(left, STOP_SLICE_MS) : static_cast<long long>(left);
        const int r = wait_once(static_cast<int>(wait));
        if (r > 0)
            return 1;
        if (r < 0 && r != NET_INTERRUPTED)
            return -1;
        if (running && running->load() != 1)
            return 0;
        // Ends only when the slice covered all that was left: 250 ms gives waits of 100, 100 and
        // 50, then stops. An interruption retries with the time left.
        if (r == 0 && wait >= left)
            return 0;
    }
}

bool parse_ipv4_strict(const char* text, uint32_t* host_order_addr)
{
    if (!text)
        return false;
    uint32_t value = 0;
    const char* p = text;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        unsigned v = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9' && digits < 3) {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0 || v > 255 || (*p >= '0' && *p <= '9'))
            return false;
        value = (value << 8) | v;
    }
    if (*p != '\0')
        return false;
    if (host_order_addr)
        *host_order_addr = value;
    return true;
}

void net_guard_arm()
{
    g_guard_armed.store(true);
}

void net_guard_allow_own_namespace(bool allowed)
{
    g_guard_own_namespace.store(allowed);
}

bool net_guard_permits(const ipv4_endpoint& addr, bool for_bind)
{
    if (!g_guard_armed.load() || g_guard_own_namespace.load())
        return true;
    const uint32_t a = addr.addr;
    if ((a >> 24) == 127)
        return true;
    return for_bind && a == IPV4_ANY;
}

bool net_guard_refuses(const ipv4_endpoint& addr, bool for_bind)
{
    if (net_guard_permits(addr, for_bind))
        return false;
    net_set_access_denied();
    return true;
}

bool poll_set::add(int sock)
{
    // The set has a fixed capacity: a full set refuses the socket, and a new entry starts not
    // ready.
    if (count_ >= CAPACITY)
        return false;
    entries_[count_++] = entry{sock, false};
    return true;
}
