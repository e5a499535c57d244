// A stand-in for the main dialog's controls. post() queues the call; the
// test thread plays the user-interface thread by pumping the queue, so every
// other member runs on the test thread only, as the contract asks.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "link/search_view.h"

class fake_search_view final : public search_view {
public:
    void post(std::function<void()> call) override
    {
        std::lock_guard<std::mutex> g(mu_);
        ++posts;
        queue_.push_back(std::move(call));
        cv_.notify_all();
    }

    // Runs posted calls until pred() holds (checked after each call and at
    // the start) or `limit` passes. Returns pred().
    bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (pred())
                return true;
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> g(mu_);
                // Threads change what pred() reads without posting: look
                // again every few milliseconds.
                const auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
                if (!cv_.wait_until(g, until, [this] { return !queue_.empty(); })) {
                    if (std::chrono::steady_clock::now() >= deadline) {
                        g.unlock(); // pred() may take locks that posters hold while they post
                        return pred();
                    }
                    continue;
                }
                call = std::move(queue_.front());
                queue_.pop_front();
            }
            call();
        }
    }
    // Runs whatever arrives during `d`.
    void pump_for(std::chrono::milliseconds d)
    {
        pump_until([] { return false; }, d);
    }

    void status_text(const std::string& text) override { statuses.push_back(text); }
    int list_row_count() override { return static_cast<int>(rows.size()); }
    std::string list_cell(int row, int col) override
    {
        ++cell_reads;
        return rows.at(row).at(col);
    }
    void list_set_cell(int row, int col, const std::string& text) override { rows.at(row).at(col) = text; }
    int list_append_row() override
    {
        rows.emplace_back(4);
        return static_cast<int>(rows.size()) - 1;
    }
    void list_delete_all() override
    {
        rows.clear();
        ++list_clears;
    }
    void list_delete_row(int row) override
    {
        if (row >= 0 && row < static_cast<int>(rows.size()))
            rows.erase(rows.begin() + row);
    }
    void progress_range(int low, int high) override
    {
        progress_low = low;
        progress_high = high;
    }
    void progress_pos(int pos) override { progress = pos; }
    void adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected) override
    {
        combo = items;
        combo_sel = selected;
    }
    void enable_control(int id, bool enabled) override { enabled_ids[id] = enabled; }
    std::string control_text(int id) override { return texts[id]; }
    void timer_start(int id, int ms) override { timers[id] = ms; }
    void timer_stop(int id) override { timers.erase(id); }
    bool confirm(const std::string& caption, const std::string& text) override
    {
        confirm_captions.push_back(caption);
        confirm_texts.push_back(text);
        return confirm_answer;
    }

    bool has_status(const std::string& s) const
    {
        for (const auto& t : statuses)
            if (t == s)
                return true;
        return false;
    }

    std::vector<std::vector<std::string>> rows;
    int list_clears = 0;
    // What the user-interface thread was given to do: calls posted (any
    // thread; read once the threads have ended) and cells read.
    std::atomic<long> posts{0};
    long cell_reads = 0;
    std::vector<std::string> statuses;
    int progress_low = -1, progress_high = -1, progress = -1;
    std::vector<std::pair<std::string, int>> combo;
    int combo_sel = -1;
    std::map<int, bool> enabled_ids;
    std::map<int, std::string> texts;
    std::map<int, int> timers; // running timers: id -> interval
    bool confirm_answer = true;
    std::vector<std::string> confirm_captions, confirm_texts;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};
