// Signals become the stop request while a scope watches them, and the
// handlers before come back after it.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/term/stop_request.h"

namespace {

volatile std::sig_atomic_t g_before_ran = 0;

void before_handler(int)
{
    g_before_ran = 1;
}

TEST(StopRequest, SignalsSetItWhileAScopeWatches)
{
    // The test's own handler goes in first, so it shows whether a scope displaced it and put it
    // back. The previous handlers are restored at the end.
    const auto old_int = std::signal(SIGINT, before_handler);
    const auto old_term = std::signal(SIGTERM, before_handler);
    {
        stop_request_scope scope(STOP_ON_INTERRUPT);
        EXPECT_FALSE(stop_requested());
        std::raise(SIGINT);
        EXPECT_TRUE(stop_requested()) << "Ctrl-C";
        // raise returns only after the handler has run, so the flag can be checked right away.
        EXPECT_EQ(g_before_ran, 0) << "the handler before was called while the scope watched";
    }
    {
        stop_request_scope scope(STOP_ON_TERMINATION);
        EXPECT_FALSE(stop_requested()) << "a new scope starts clear";
        std::raise(SIGTERM);
        EXPECT_TRUE(stop_requested()) << "termination";
    }
    // Both scopes have ended, so SIGINT must reach before_handler again.
    std::raise(SIGINT);
    EXPECT_EQ(g_before_ran, 1) << "the handler before is back";
    std::signal(SIGINT, old_int);
    std::signal(SIGTERM, old_term);
}

} // namespace
