/*
 * Implements the patch test rig: devices started on addresses keyed by the running test, a view
 * and an owner that record what the upload worker reports, and a fixture that builds jobs and runs
 * the worker. SetUp makes the patch folder and sets the worker context to running. start_devices
 * must come before job() when the default rows are wanted, since those rows are read from sims_.
 * The view and owner guard their lists with a mutex, so the worker may report from any thread
 * while the test reads copies. TearDown stops each device's port.
 */
#include "tests/frontend/patch/patch_rig.h"

#include <cstdio>

#include "platform/files/files.h"
#include "tests/sim/sim_address.h"

namespace patchtest {

namespace {

// Gives "patch.<suite>.<test>"; start_devices appends "#i", so each device in a test gets a
// distinct key. Needs a running test: current_test_info() is read without a null check.
std::string test_key()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("patch.") + info->test_suite_name() + "." + info->name();
}

} // namespace

std::string sim_unit::ip_text() const { return sim::ip_text(port.address()); }

std::vector<bytes> sim_unit::commands() const { return rec.frames("command"); }

std::vector<uint32_t> sim_unit::codes() const
{
    std::vector<uint32_t> out;
    for (const bytes& f : commands())
        out.push_back(f.size() >= 4 ? sim::get_le32(f.data()) : 0);
    return out;
}

void recording_view::status_line(const std::string& utf8)
{
    std::lock_guard<std::mutex> g(mu_);
    lines_.push_back(utf8);
}

void recording_view::show_device(const std::string&, const std::string&) {}

void recording_view::progress_start(uint64_t range)
{
    std::lock_guard<std::mutex> g(mu_);
    ranges_.push_back(range);
}

void recording_view::enable_buttons(bool) {}

void recording_view::post(unsigned msg, uintptr_t wparam, intptr_t lparam)
{
    // A wrong message or wparam fails the test, but EXPECT does not stop, so the lparam is still
    // recorded.
    EXPECT_EQ(msg, WM_FILE_PROGRESS);
    EXPECT_EQ(wparam, 0u);
    std::lock_guard<std::mutex> g(mu_);
    posts_.push_back(lparam);
}

std::vector<std::string> recording_view::lines() const
{
    std::lock_guard<std::mutex> g(mu_);
    return lines_;
}

std::vector<intptr_t> recording_view::posts() const
{
    std::lock_guard<std::mutex> g(mu_);
    return posts_;
}

// Empties all three lists so a test can reuse the view for each case of a loop.
void recording_view::clear()
{
    std::lock_guard<std::mutex> g(mu_);
    lines_.clear();
    posts_.clear();
    ranges_.clear();
}

std::vector<uint64_t> recording_view::ranges() const
{
    std::lock_guard<std::mutex> g(mu_);
    return ranges_;
}

bool scripted_owner::ask_password(char* utf8, size_t cap, const link_running*)
{
    // snprintf cuts the password to cap - 1 bytes and ends it with a NUL. The answer is always
    // given, even when the password is empty.
    std::snprintf(utf8, cap, "%s", pw_.c_str());
    return true;
}

void scripted_owner::show_status(std::string_view text)
{
    std::lock_guard<std::mutex> g(mu_);
    statuses_.emplace_back(text);
}

std::vector<std::string> scripted_owner::statuses() const
{
    std::lock_guard<std::mutex> g(mu_);
    return statuses_;
}

void patch_rig::SetUp()
{
    folder_ = tmp_.path() / "patch";
    std::filesystem::create_directories(folder_);
    ctx_.state.store(WORKER_RUNNING);
}

void patch_rig::TearDown()
{
    // Stops the devices before the fixture's members are destroyed.
    for (auto& s : sims_)
        s->port.stop();
}

void patch_rig::start_devices(int n)
{
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<sim_unit>();
        // A failed ASSERT returns only from this helper, leaving sims_ with fewer devices than
        // asked for.
        ASSERT_TRUE(s->port.start(test_key() + "#" + std::to_string(i))) << "no loopback address free";
        sims_.push_back(std::move(s));
    }
}

patch_job patch_rig::job(std::vector<patch_row> rows)
{
    patch_job j;
    j.folder = path_utf8(folder_); // as the dialog hands it on: UTF-8 text
    j.list_name = "list.txt";
    // Default rows only when none are given: one row per started device, with its address and the
    // name dev0, dev1 and so on. With no devices started, the job has no rows.
    if (rows.empty())
        for (size_t i = 0; i < sims_.size(); ++i)
            rows.push_back({sims_[i]->ip_text(), "dev" + std::to_string(i)});
    j.rows = std::move(rows);
    j.owner = &owner_;
    j.view = &view_;
    j.connect_seconds = 2;
    j.link.timeouts = short_patch_timeouts();
    return j;
}

int patch_rig::run(const patch_job& j)
{
    return patch_run_script(j, ctx_);
}

} // namespace patchtest
