/*
 * Keeps one process-wide link_timeouts behind a mutex; get copies it, set replaces it whole.
 */
#include "link/link_timeouts.h"

#include <mutex>

namespace {
std::mutex g_lock;
link_timeouts g_table;
} // namespace

link_timeouts link_timeouts_get()
{
    std::lock_guard<std::mutex> g(g_lock);
    // Copied under the lock, so a concurrent set never shows half-written.
    return g_table;
}

void link_timeouts_set(const link_timeouts& t)
{
    std::lock_guard<std::mutex> g(g_lock);
    g_table = t;
}
