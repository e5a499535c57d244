/*
 * Installs on_stop for SIGINT and/or SIGTERM and keeps the earlier actions in a heap-held saved
 * record that the destructor puts back. The handler only sets g_stop, which stop_requested reads.
 */
#include "platform/term/stop_request.h"

#include <atomic>
#include <cerrno>
#include <csignal>

namespace {

// Set by the handler, read by any thread: a lock-free atomic, so both sides
// may touch it.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_stop(int)
{
    // Saving errno keeps the handler from changing the errno seen by code the signal interrupted.
    const int saved = errno;
    g_stop.store(1);
    errno = saved;
}

} // namespace

struct stop_request_scope::saved {
    struct sigaction interrupt {};
    struct sigaction termination {};
};

stop_request_scope::stop_request_scope(unsigned which) : which_(which), saved_(new saved)
{
    g_stop.store(0);
    struct sigaction sa {};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    // With SA_RESTART, system calls the signal interrupts are resumed instead of failing with
    // EINTR.
    sa.sa_flags = (which & STOP_RESUMES_CALLS) ? SA_RESTART : 0;
    if (which & STOP_ON_INTERRUPT)
        sigaction(SIGINT, &sa, &saved_->interrupt);
    if (which & STOP_ON_TERMINATION)
        sigaction(SIGTERM, &sa, &saved_->termination);
}

stop_request_scope::~stop_request_scope()
{
    if (which_ & STOP_ON_INTERRUPT)
        sigaction(SIGINT, &saved_->interrupt, nullptr);
    if (which_ & STOP_ON_TERMINATION)
        sigaction(SIGTERM, &saved_->termination, nullptr);
    delete saved_;
}

bool stop_requested()
{
    return g_stop.load() != 0;
}
