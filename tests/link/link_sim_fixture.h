// A simulated device on its own loopback address for each test, and the
// link options its connections get: pushed files kept in a temporary folder,
// waits short enough for a test.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "link/file_upload.h"
#include "link/link_timeouts.h"
#include "link/local_conn.h"
#include "link/login_owner.h"
#include "link/pushed_files.h"
#include "tests/sim/sim_codec.h"
#include "tests/sim/sim_command_port.h"
#include "tests/test_support.h"

namespace linktest {

using sim::bytes;

// A device's acknowledgement of command `code`: the code, then the result.
inline bytes ack(uint32_t code, uint8_t result)
{
    bytes a;
    sim::put_le32(a, code);
    a.push_back(result);
    return a;
}

inline std::string current_test_key()
{
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Waits of a few hundred milliseconds: long enough for loopback, short
// enough that a wait that must fail ends quickly.
inline link_timeouts short_timeouts()
{
    link_timeouts t;
    t.run_line_ms = t.file_start_ms = t.file_end_ms = t.restart_ms = 2000;
    t.login_ms = 600;
    t.change_password_ms = t.image_start_ms = t.image_check_ms = t.device_info_ms = 2000;
    t.query_login_ms = 400;
    t.file_data_ms = t.image_data_ms = 400;
    return t;
}

class link_sim_test : public testing::Test {
protected:
    void SetUp() override
    {
        root_ = tmp_.path() / "data" / "recv";
        options_.timeouts = short_timeouts();
        options_.pushed_root = root_;
        ASSERT_TRUE(port_.start(current_test_key())) << "no loopback address free";
    }
    void TearDown() override
    {
        port_.stop();
    }

    std::unique_ptr<local_link_conn> connect()
    {
        auto c = local_link_conn::connect(port_.address(), 2, options_);
        EXPECT_TRUE(c) << "cannot connect to the simulated device";
        return c;
    }
    // What the device received on its i-th connection, once it ended there
    // or `ms` passed.
    sim::conn_record received(int i = 0, int ms = 2000)
    {
        rec_.wait_for([i](const auto& c) { return static_cast<int>(c.size()) > i && c[i].closed; },
                      std::chrono::milliseconds(ms));
        return rec_.conn(i);
    }
    static bytes frame(uint32_t code, const bytes& data = {}) { return sim::frame_encode(sim::payload(code, data)); }
    static bytes frame(uint32_t code, std::string_view text) { return sim::frame_encode(sim::payload(code, text)); }

    testsupport::temp_dir tmp_;
    std::filesystem::path root_;
    link_options options_;
    sim::device dev_;
    sim::recorder rec_;
    sim::command_port port_{dev_, rec_};
    link_running running_{1};
};

// Records the status texts; answers the password question from a script.
class fake_owner : public login_owner {
public:
    explicit fake_owner(std::string password, bool confirm = true) : password_(std::move(password)), confirm_(confirm) {}
    bool ask_password(char* utf8, size_t cap, const link_running*) override
    {
        ++asked;
        if (!confirm_)
            return false;
        std::snprintf(utf8, cap, "%s", password_.c_str());
        return true;
    }
    void show_status(std::string_view text) override { statuses.emplace_back(text); }

    int asked = 0;
    std::vector<std::string> statuses;

private:
    std::string password_;
    bool confirm_;
};

class recording_sink : public progress_sink {
public:
    void post(unsigned msg, uintptr_t wparam, intptr_t lparam) override
    {
        EXPECT_EQ(msg, WM_FILE_PROGRESS);
        EXPECT_EQ(wparam, 0u);
        posts.push_back(lparam);
    }
    std::vector<intptr_t> posts;
};

inline bytes pattern(size_t n, unsigned seed = 1)
{
    bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>((i * 131 + seed * 17 + (i >> 8)) & 0xFF);
    return b;
}

} // namespace linktest
