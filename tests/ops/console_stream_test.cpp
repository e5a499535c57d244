// The debug console's local text stream without its window, against the
// simulated device's debug port: the text the sink receives, line ends as
// the console shows them, and the bytes the device received.
#include "ops/console_stream.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "tests/sim/sim_debug_console.h"

namespace opstest {
namespace {

class text_collector {
public:
    void add(std::string_view text)
    {
        std::lock_guard<std::mutex> g(mu_);
        text_ += text;
    }
    std::string text() const
    {
        std::lock_guard<std::mutex> g(mu_);
        return text_;
    }
    // Waits (bounded) until the text is `want`.
    bool wait_for(const std::string& want) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (text() != want && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return text() == want;
    }

private:
    mutable std::mutex mu_;
    std::string text_;
};

TEST(ConsoleStream, LocalStreamHandsTheSinkTheTextAndSendsTypedBytes)
{
    sim::recorder rec;
    sim::debug_port port(rec);
    sim::debug_script script;
    for (const char* s : {"boot\n", "line one\r", "\nhal", "f\n"})
        script.segments.emplace_back(s, s + std::strlen(s));
    port.set_script(script);
    ASSERT_TRUE(port.start("ops.ConsoleStream.Local")) << "no loopback address free";

    text_collector got;
    debug_link link(debug_mode::local, port.address().addr, nullptr,
                    [&](std::string_view text, bool) { got.add(text); });
    ASSERT_EQ(link.start_link(), 1);
    // A lone LF becomes CR LF; a CR LF split across two reads stays one.
    EXPECT_TRUE(got.wait_for("boot\r\nline one\r\nhalf\r\n")) << got.text();
    EXPECT_EQ(link.received(), 20u); // the bytes as the device sent them

    const std::string typed = "ver\r\n";
    EXPECT_EQ(link.send_raw(typed.data(), typed.size()), static_cast<int>(typed.size()));
    EXPECT_TRUE(rec.wait_for(
        [&](const std::vector<sim::conn_record>& cs) {
            return !cs.empty() && cs[0].raw == sim::bytes(typed.begin(), typed.end());
        },
        std::chrono::seconds(2)));
    EXPECT_EQ(link.stop_link(), 1);
    EXPECT_EQ(link.state(), WORKER_ENDED);
    // Stopped: nothing more goes out.
    EXPECT_EQ(link.send_raw(typed.data(), typed.size()), 0);
    port.stop();
}

} // namespace
} // namespace opstest
