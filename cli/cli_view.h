// The view the command line gives discovery and the incoming-device
// server: calls posted from their threads queue here until the main thread
// runs them, one by one in the order they came. The window's controls it
// does not have (progress bar, timer, adapter box) show nothing.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "link/search_view.h"

class cli_queue_view : public search_view {
public:
    using clock_type = std::chrono::steady_clock;

    void post(std::function<void()> call) override
    {
        {
            std::lock_guard<std::mutex> g(mu_);
            queue_.push_back(std::move(call));
        }
        cv_.notify_all();
    }

    // Main thread: waits until a call is queued or `until` passes, and runs
    // that one call. false when none came.
    bool run_next(clock_type::time_point until)
    {
        std::function<void()> call;
        {
            std::unique_lock<std::mutex> g(mu_);
            if (!cv_.wait_until(g, until, [this] { return !queue_.empty(); }))
                return false;
            call = std::move(queue_.front());
            queue_.pop_front();
        }
        call();
        return true;
    }
    bool queue_empty()
    {
        std::lock_guard<std::mutex> g(mu_);
        return queue_.empty();
    }
    // What was queued is dropped unrun.
    void drop_queued()
    {
        std::lock_guard<std::mutex> g(mu_);
        queue_.clear();
    }

    void progress_range(int, int) override {}
    void progress_pos(int) override {}
    void search_enabled(bool) override {}
    void search_timer_start(int) override {}
    void search_timer_stop() override {}
    void adapter_items(const std::vector<std::pair<std::string, int>>&, int) override {}

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};
