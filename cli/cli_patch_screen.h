// What `rovd patch` shows while its devices run, and the log file each
// device writes. On a terminal: one progress bar per running device and a
// total bar, redrawn at most every PATCH_REDRAW_MS, with the devices'
// status lines printed above them. Elsewhere: one line per event, so a
// pipe or a file gets the whole story in order. Every method may be called
// from any worker thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

constexpr int PATCH_REDRAW_MS = 100;

// One device's bar: what it has to send and what it sent, and whether it
// is running now.
struct patch_bar {
    std::string address;
    std::atomic<uint64_t> range{0};
    std::atomic<uint64_t> sent{0};
    std::atomic<int> phase{0}; // 0 waiting, 1 running, 2 done
};

// A device's log file, written line by line as the run goes (nothing is
// held back, so a run that is killed leaves what it did).
class patch_log {
public:
    patch_log() = default;
    ~patch_log();
    patch_log(const patch_log&) = delete;
    patch_log& operator=(const patch_log&) = delete;

    // Creates (or empties) `name` inside the folder open as `dir_fd`. The
    // name is one file-name component; a symbolic link in its place is not
    // followed, and a file with other hard links is left alone (false).
    bool open_in(int dir_fd, const std::string& name);
    bool is_open() const { return fd_ >= 0; }
    void line(const std::string& text);
    // Closes it; a failed close counts as a failed write.
    void close();
    // false once a write failed: the log does not hold the whole run.
    bool good() const { return good_.load(); }

private:
    int fd_ = -1;
    std::atomic<bool> good_{true};
};

class patch_screen {
public:
    // `bars` outlive the screen; `terminal` chooses bars over event lines.
    patch_screen(std::ostream& err, bool terminal, std::vector<patch_bar*> bars);

    // An event of device i: on a terminal only when `status` (a status text,
    // not each list line), else always, as "rovd: ADDRESS: text".
    void event(size_t i, const std::string& text, bool status);
    // Redraws the bars when PATCH_REDRAW_MS passed since the last drawing.
    void tick();
    // Takes the bars off the screen while something else asks on the
    // terminal (the password prompt), and puts them back.
    void hold();
    void resume();
    // Takes the bars off the screen for good (before the summary).
    void close();

private:
    void erase_locked();
    void draw_locked();

    std::ostream& err_;
    const bool terminal_;
    std::vector<patch_bar*> bars_;
    std::mutex mu_;
    size_t drawn_lines_ = 0;
    bool closed_ = false;
    bool held_ = false;
    std::chrono::steady_clock::time_point last_draw_{};
};
