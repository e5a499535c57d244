// Simulated devices on their own loopback addresses, a patch folder in a
// temporary place, and a view that records what the worker reported.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend/patch/patch_upload.h"
#include "link/link_timeouts.h"
#include "link/pushed_files.h"
#include "tests/sim/sim_command_port.h"
#include "tests/test_support.h"

namespace patchtest {

using sim::bytes;

// Waits of a few hundred milliseconds: long enough for loopback.
inline link_timeouts short_patch_timeouts()
{
    link_timeouts t;
    t.run_line_ms = t.file_start_ms = t.file_end_ms = t.restart_ms = 2000;
    t.image_start_ms = t.image_check_ms = 2000;
    t.login_ms = t.query_login_ms = 600;
    t.file_data_ms = t.image_data_ms = 400;
    return t;
}

inline bytes pattern(size_t n, unsigned seed = 1)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 8)) & 0xFF); // holds 0x7D..0x7F
    return b;
}

using testsupport::write_file;

// One simulated device on its own address.
struct sim_unit {
    sim::device dev;
    sim::recorder rec;
    sim::command_port port{dev, rec};

    std::string ip_text() const;
    // Every command payload received, in order, and their codes.
    std::vector<bytes> commands() const;
    std::vector<uint32_t> codes() const;
};

// Records everything the worker reports (any thread).
class recording_view : public patch_view, public progress_sink {
public:
    void status_line(const std::string& utf8) override;
    void show_device(const std::string& ip_text, const std::string& name) override;
    void progress_start(uint64_t range) override;
    void enable_buttons(bool on) override;
    progress_sink* progress() override { return this; }
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam) override;

    std::vector<std::string> lines() const;
    std::vector<intptr_t> posts() const;
    void clear();
    std::vector<uint64_t> ranges() const;

private:
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
    std::vector<intptr_t> posts_;
    std::vector<uint64_t> ranges_;
};

// Answers the password question with a fixed text.
class scripted_owner : public login_owner {
public:
    explicit scripted_owner(std::string pw = {}) : pw_(std::move(pw)) {}
    void set_password(std::string pw) { pw_ = std::move(pw); }
    bool ask_password(char* utf8, size_t cap, const link_running* running) override;
    void show_status(std::string_view text) override;
    std::vector<std::string> statuses() const;

private:
    std::string pw_;
    mutable std::mutex mu_;
    std::vector<std::string> statuses_;
};

class patch_rig : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `n` devices (each on its own address).
    void start_devices(int n);
    // The patch folder with the list file "list.txt".
    const std::filesystem::path& folder() const { return folder_; }
    void write_list(const std::string& script) { write_file(folder_ / "list.txt", script); }
    // A job over the rows (default: every device, named dev0, dev1, ...),
    // with the short waits.
    patch_job job(std::vector<patch_row> rows = {});
    int run(const patch_job& j);

    testsupport::temp_dir tmp_;
    std::filesystem::path folder_;
    std::vector<std::unique_ptr<sim_unit>> sims_;
    recording_view view_;
    scripted_owner owner_;
    worker_ctx ctx_;
};

} // namespace patchtest
