// A stand-in for the main dialog. post() queues the call; the test thread
// plays the user-interface thread by pumping the queue, so every other
// member runs on the test thread only, as the contract asks. The devices
// reported are shown as the dialog shows them (frontend/main/device_rows.h),
// in rows of four texts, so tests see the rows a user would.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "frontend/main/device_rows.h"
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

    void devices_cleared() override { delete_all_rows(); }
    void devices_found(const std::vector<device_record>& recs) override { show_device_rows(*this, recs); }
    void remote_device_gone(const mac_address& mac) override { remove_remote_row(*this, mac); }
    void status_text(const std::string& text) override { statuses.push_back(text); }
    void progress_range(int low, int high) override
    {
        progress_low = low;
        progress_high = high;
    }
    void progress_pos(int pos) override { progress = pos; }
    void search_enabled(bool enabled) override { search_button = enabled; }
    void search_timer_start(int ms) override { search_timer_ms = ms; }
    void search_timer_stop() override { search_timer_ms.reset(); }
    void adapter_items(const std::vector<std::pair<std::string, int>>& items, int selected) override
    {
        combo = items;
        combo_sel = selected;
    }
    bool confirm(const std::string& caption, const std::string& text) override
    {
        confirm_captions.push_back(caption);
        confirm_texts.push_back(text);
        return confirm_answer;
    }
    void server_start_enabled(bool enabled) override { start_button = enabled; }
    void server_stop_enabled(bool enabled) override { stop_button = enabled; }
    void server_port_enabled(bool enabled) override { port_edit = enabled; }
    std::string server_port_text() override { return port_text; }

    // The list calls device_rows.h shows the devices with.
    int row_count() const { return static_cast<int>(rows.size()); }
    std::string text(int row, int col)
    {
        ++cell_reads;
        return rows.at(row).at(col);
    }
    void set_text(int row, int col, const std::string& text) { rows.at(row).at(col) = text; }
    int append_row(const std::string& first)
    {
        rows.emplace_back(4);
        rows.back()[0] = first;
        return static_cast<int>(rows.size()) - 1;
    }
    void delete_row(int row)
    {
        if (row >= 0 && row < static_cast<int>(rows.size()))
            rows.erase(rows.begin() + row);
    }
    void delete_all_rows()
    {
        rows.clear();
        ++list_clears;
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
    // The buttons and the port edit: unset until the search or the server
    // first said whether they are enabled.
    std::optional<bool> search_button, start_button, stop_button, port_edit;
    std::optional<int> search_timer_ms; // set while the progress timer runs
    std::string port_text;
    bool confirm_answer = true;
    std::vector<std::string> confirm_captions, confirm_texts;

private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
};
