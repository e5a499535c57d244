#include "cli/cli_patch_screen.h"


#include "platform/files/files.h"
#include "platform/files/handles.h"
#include "platform/text/text.h"

namespace {

constexpr int BAR_WIDTH = 30;

// "7.2/16.0 MiB", in KiB for a patch below a MiB.
std::string amount(uint64_t sent, uint64_t range)
{
    const bool big = range >= (1u << 20);
    const double unit = big ? 1024.0 * 1024.0 : 1024.0;
    return c_format("%.1f/%.1f %s", static_cast<double>(sent) / unit, static_cast<double>(range) / unit,
                    big ? "MiB" : "KiB");
}

// "[#######.......]  45%  7.2/16.0 MiB"; a range of 0 (a folder holding
// the list only) reads as full.
std::string bar_text(uint64_t sent, uint64_t range)
{
    const double part = range == 0 ? 1.0 : static_cast<double>(sent > range ? range : sent) / static_cast<double>(range);
    const int fill = static_cast<int>(part * BAR_WIDTH);
    std::string s = "[";
    s.append(static_cast<size_t>(fill), '#');
    s.append(static_cast<size_t>(BAR_WIDTH - fill), '.');
    s += "]";
    return s + c_format(" %3d%%  ", static_cast<int>(part * 100)) + amount(sent, range);
}

} // namespace

patch_log::~patch_log() { close(); }

bool patch_log::open_in(int dir_fd, const std::string& name)
{
    // The name is made a single component here too, so whatever the caller
    // passed the file lands in the folder itself.
    const std::string safe = sanitize_file_component(name);
    // Only a plain file of this folder alone is emptied: not a device or
    // a pipe, and not a file linked in from elsewhere.
    const int fd = folder_open_own_file(dir_fd, safe);
    if (fd < 0)
        return false;
    fd_ = fd;
    return true;
}

void patch_log::close()
{
    if (fd_ >= 0 && !handle_close(fd_))
        good_.store(false);
    fd_ = -1;
}

void patch_log::line(const std::string& text)
{
    if (fd_ < 0)
        return;
    const std::string l = text + "\n";
    // One write a line: lines of one device come from one thread, and the
    // file shows each whole or not at all.
    if (!write_all(fd_, l.data(), l.size()))
        good_.store(false);
}

patch_screen::patch_screen(std::ostream& err, bool terminal, std::vector<patch_bar*> bars)
    : err_(err), terminal_(terminal), bars_(std::move(bars))
{
}

void patch_screen::event(size_t i, const std::string& text, bool status)
{
    if (terminal_ && !status)
        return;
    std::lock_guard<std::mutex> g(mu_);
    erase_locked();
    err_ << "rovd: " << bars_[i]->address << ": " << text << "\n";
    if (terminal_ && !closed_ && !held_)
        draw_locked();
    err_.flush();
}

void patch_screen::tick()
{
    if (!terminal_)
        return;
    std::lock_guard<std::mutex> g(mu_);
    const auto now = std::chrono::steady_clock::now();
    if (closed_ || held_ || now - last_draw_ < std::chrono::milliseconds(PATCH_REDRAW_MS))
        return;
    erase_locked();
    draw_locked();
    err_.flush();
}

void patch_screen::hold()
{
    std::lock_guard<std::mutex> g(mu_);
    erase_locked();
    held_ = true;
    err_.flush();
}

void patch_screen::resume()
{
    std::lock_guard<std::mutex> g(mu_);
    held_ = false;
}

void patch_screen::close()
{
    std::lock_guard<std::mutex> g(mu_);
    erase_locked();
    closed_ = true;
    err_.flush();
}

void patch_screen::erase_locked()
{
    if (!terminal_ || drawn_lines_ == 0)
        return;
    // Back to the first bar's line and clear from there down.
    err_ << "\033[" << drawn_lines_ << "A\r\033[J";
    drawn_lines_ = 0;
}

void patch_screen::draw_locked()
{
    uint64_t sent = 0, range = 0;
    size_t done = 0;
    for (const patch_bar* b : bars_) {
        const int phase = b->phase.load();
        const uint64_t r = b->range.load(), s = b->sent.load();
        range += r;
        sent += s > r ? r : s;
        done += phase == 2;
        if (phase == 1) {
            err_ << c_format("%-15s ", b->address.c_str()) << bar_text(s, r) << "\n";
            ++drawn_lines_;
        }
    }
    err_ << c_format("%-15s ", "total") << bar_text(sent, range)
         << c_format("  %zu/%zu devices", done, bars_.size()) << "\n";
    ++drawn_lines_;
    last_draw_ = std::chrono::steady_clock::now();
}
