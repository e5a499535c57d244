// rovd listen and rovd console, run as the real program: simulated devices
// connect in to it on 127.0.0.1, or serve their debug port on their own
// loopback address; the tests look at the lines rovd printed and at the
// exact bytes each device received.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "link/discovery.h"
#include "platform/net/sock_listen.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_factory_image.h"

namespace clitest {
namespace {

using clock_type = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr uint32_t CODE_DEBUG = 22;

std::string text_of(const sim::bytes& b) { return std::string(b.begin(), b.end()); }

// A simulated device that connects in with its MAC, address and name.
struct incoming_device {
    incoming_device(uint8_t tag, const std::string& name, const std::string& version = "RK7300 V1.0.0")
        : client(dev, rec)
    {
        mac = {0x02, 0x11, 0x22, 0x33, 0x44, tag};
        dev.edit([&](sim::device_state& s) {
            s.info = sim::connect_in_info(mac, 0x0A000000u | tag, name);
            s.version = version;
        });
    }
    // Connects (rovd may not listen yet) and waits until the device was
    // asked who it is and has answered.
    bool connect_and_identify(uint16_t port)
    {
        const auto until = clock_type::now() + 5s;
        while (!client.start(ipv4_endpoint(0x7F000001, port)))
            if (clock_type::now() > until)
                return false;
            else
                std::this_thread::sleep_for(20ms);
        const bool asked = rec.wait_for(
            [](const std::vector<sim::conn_record>& cs) { return !cs.empty() && !cs[0].frames.empty(); }, 3s);
        // The answer is on its way; rovd prints it within a moment.
        std::this_thread::sleep_for(150ms);
        return asked;
    }
    std::vector<sim::bytes> frames() const { return rec.conn(0).frames; }

    std::array<uint8_t, 6> mac{};
    sim::device dev;
    sim::recorder rec;
    sim::connect_in_client client;
};

// rovd run on a thread of its own while the test plays the devices.
struct rovd_in_background {
    explicit rovd_in_background(std::vector<std::string> args, std::string input = {})
    {
        thread = std::thread([this, args = std::move(args), input = std::move(input)] {
            result = rovd_fed(args, {"ROVD_PASSWORD="}, input, [this](testsupport::process_id p) { pid = p; });
            ended = clock_type::now();
        });
    }
    testsupport::program_result wait()
    {
        thread.join();
        return result;
    }
    ~rovd_in_background()
    {
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
    std::atomic<testsupport::process_id> pid{0};
    testsupport::program_result result;
    clock_type::time_point started = clock_type::now(), ended;
};

TEST(RovdListen, PrintsEachDeviceThatSaysWhoItIsAndWhenItGoesWithinItsPeriod)
{
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    incoming_device alpha(1, "alpha"), beta(2, "be\x1bta line 2");
    rovd_in_background run({"listen", "--port", std::to_string(port), "--for", "2"});
    ASSERT_TRUE(alpha.connect_and_identify(port));
    ASSERT_TRUE(beta.connect_and_identify(port));
    alpha.client.stop();
    const auto r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "02:11:22:33:44:01 10.0.0.1 alpha\n"
                     "02:11:22:33:44:02 10.0.0.2 be\\x1bta line 2\n"
                     "02:11:22:33:44:01 gone\n");
    EXPECT_NE(r.err.find("listening on port " + std::to_string(port)), std::string::npos) << r.err;
    // The period, and not much more: the server and its readers stop at once.
    const auto took = run.ended - run.started;
    EXPECT_GE(took, 2s);
    EXPECT_LT(took, 5s);
    // Each device was asked who it is, and nothing else.
    EXPECT_EQ(beta.frames(), (std::vector<sim::bytes>{code_frame(sim::SIM_CMD_DEVICE_INFO)}));
    // The kept connection is closed as rovd ends.
    EXPECT_TRUE(beta.client.wait_ended(2s));
}

TEST(RovdListen, JsonLinesAndTheEndOnSigterm)
{
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    incoming_device one(7, "seven");
    rovd_in_background run({"listen", "--port", std::to_string(port), "--json"});
    ASSERT_TRUE(one.connect_and_identify(port));
    ASSERT_NE(run.pid.load(), 0);
    testsupport::ask_program_to_stop(run.pid.load(), false);
    const auto asked_to_end = clock_type::now();
    const auto r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_LT(run.ended - asked_to_end, 2s);
    EXPECT_EQ(r.out, "{\"event\": \"connected\", \"mac\": \"02:11:22:33:44:07\", \"address\": \"10.0.0.7\", "
                     "\"name\": \"seven\"}\n");
    EXPECT_TRUE(one.client.wait_ended(2s));
}

TEST(RovdListen, UsageErrorsAndAPortThatIsTaken)
{
    struct usage_case {
        std::vector<std::string> args;
        const char* err_has;
    };
    const usage_case cases[] = {
        {{"listen", "--port", "0"}, "--port takes"},
        {{"listen", "--port", "65536"}, "--port takes"},
        {{"listen", "--for", "0"}, "--for takes"},
        {{"listen", "--for", "2x"}, "--for takes"},
        {{"listen", "--then", "patch"}, "--then takes"},
        {{"listen", "127.0.0.1"}, "usage"},
    };
    for (const usage_case& c : cases) {
        const auto r = rovd(c.args);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    // Somebody holds the port: the window's server text, exit status 1.
    const int holder = tcp_listen_at(ipv4_endpoint(IPV4_ANY, 0), 1, nullptr);
    ASSERT_GE(holder, 0);
    ipv4_endpoint a;
    ASSERT_TRUE(sock_local_endpoint(holder, &a));
    const auto taken = rovd({"listen", "--port", std::to_string(a.port), "--for", "5"});
    sock_release(holder);
    EXPECT_EQ(taken.status, 1);
    EXPECT_NE(taken.err.find("LAN 服务器网络错误"), std::string::npos) << taken.err;
    EXPECT_EQ(taken.err.find("listening on port"), std::string::npos) << taken.err;
}

TEST(RovdListen, ThenVersionOverTheKeptConnections)
{
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    incoming_device a(3, "line-a", "RK7300 V1.2.0"), b(4, "line-b", "RK7300 V2.0.0");
    rovd_in_background run({"listen", "--port", std::to_string(port), "--for", "1", "--then", "version"});
    ASSERT_TRUE(a.connect_and_identify(port));
    ASSERT_TRUE(b.connect_and_identify(port));
    const auto r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "02:11:22:33:44:03 10.0.0.3 line-a\n"
                     "02:11:22:33:44:04 10.0.0.4 line-b\n"
                     "address         mac               result    version\n"
                     "10.0.0.3        02:11:22:33:44:03 ok        RK7300 V1.2.0\n"
                     "10.0.0.4        02:11:22:33:44:04 ok        RK7300 V2.0.0\n");
    // On the connection each device opened: who it is, then the version
    // (no login: a kept connection has none).
    for (incoming_device* d : {&a, &b}) {
        EXPECT_EQ(d->rec.conn_count(), 1u);
        EXPECT_EQ(d->frames(), (std::vector<sim::bytes>{code_frame(sim::SIM_CMD_DEVICE_INFO), code_frame(13)}));
        EXPECT_TRUE(d->client.wait_ended(2s));
    }
}

TEST(RovdListen, ThenInventoryOverTheKeptConnections)
{
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    incoming_device a(8, "same-a"), b(9, "same-b"), c(10, "other");
    sim::bytes other = sim::factory_image();
    other[100] ^= 0x5A;
    a.dev.edit([](sim::device_state& s) { s.image = sim::factory_image(); });
    b.dev.edit([](sim::device_state& s) { s.image = sim::factory_image(); });
    c.dev.edit([&](sim::device_state& s) { s.image = other; });
    rovd_in_background run({"listen", "--port", std::to_string(port), "--for", "1", "--then", "inventory", "--csv"});
    for (incoming_device* d : {&a, &b, &c})
        ASSERT_TRUE(d->connect_and_identify(port));
    const auto r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    // The three lines of the listening, then the CSV of the inventory.
    const size_t csv = r.out.find("mac,address,name,version,device_type,crc,ok,status,status_code\r\n");
    ASSERT_NE(csv, std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, csv), "02:11:22:33:44:08 10.0.0.8 same-a\n02:11:22:33:44:09 10.0.0.9 same-b\n"
                                    "02:11:22:33:44:0A 10.0.0.10 other\n");
    // One row per device, in the order they connected: the same settings
    // show the same CRC, other settings another.
    std::vector<std::vector<std::string>> rows;
    for (size_t at = r.out.find('\n', csv) + 1; at < r.out.size();) {
        const size_t end = r.out.find("\r\n", at);
        std::vector<std::string> cells;
        std::string line = r.out.substr(at, end - at);
        for (size_t p = 0;;) {
            const size_t q = line.find(',', p);
            cells.push_back(line.substr(p, q - p));
            if (q == std::string::npos)
                break;
            p = q + 1;
        }
        rows.push_back(cells);
        at = end + 2;
    }
    ASSERT_EQ(rows.size(), 3u) << r.out;
    EXPECT_EQ(rows[0][0], "02:11:22:33:44:08");
    EXPECT_EQ(rows[2][1], "10.0.0.10");
    for (const auto& row : rows) {
        EXPECT_EQ(row[6], "1") << r.out;
        EXPECT_EQ(row.back(), "read_ok") << r.out;
    }
    EXPECT_EQ(rows[0][5], rows[1][5]);
    EXPECT_NE(rows[0][5], rows[2][5]);
    // Over the connection each device opened: who it is, the settings and
    // the version, nothing else.
    for (incoming_device* d : {&a, &b, &c}) {
        EXPECT_EQ(d->rec.conn_count(), 1u);
        EXPECT_EQ(d->frames(),
                  (std::vector<sim::bytes>{code_frame(sim::SIM_CMD_DEVICE_INFO), code_frame(6), code_frame(13)}));
    }
}

TEST(RovdListen, ThenConsoleOfTheFirstDeviceInItsRemoteMode)
{
    const uint16_t port = sim::free_tcp_port();
    ASSERT_NE(port, 0);
    incoming_device d(5, "remote");
    d.dev.edit([](sim::device_state& s) { s.remote_debug.segments.push_back(sim::debug_text_frame("hello\n")); });
    rovd_in_background run(
        {"listen", "--port", std::to_string(port), "--for", "1", "--then", "console", "--print", "arp"});
    ASSERT_TRUE(d.connect_and_identify(port));
    const auto r = run.wait();
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "02:11:22:33:44:05 10.0.0.5 remote\nhello\r\n");
    // The stream is started and stopped by its two words; the print command
    // goes between the frames as it is.
    EXPECT_EQ(d.frames(), (std::vector<sim::bytes>{code_frame(sim::SIM_CMD_DEVICE_INFO),
                                                   code_frame(CODE_DEBUG, sim::SIM_DEBUG_START),
                                                   code_frame(CODE_DEBUG, sim::SIM_DEBUG_STOP)}));
    const std::string raw = text_of(d.rec.conn(0).raw);
    const size_t at = raw.find("printf_arp_info\r\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(raw.find("printf_arp_info", at + 1), std::string::npos);
    EXPECT_LT(raw.find(std::string(sim::SIM_DEBUG_START)), at);
    EXPECT_GT(raw.find(std::string(sim::SIM_DEBUG_STOP)), at);

    // A typed line goes as one LINK_CMD_DEBUG text, without its line end.
    incoming_device typed(6, "typed");
    rovd_in_background typing({"listen", "--port", std::to_string(port), "--for", "1", "--then", "console"}, "ver\n");
    ASSERT_TRUE(typed.connect_and_identify(port));
    const auto t = typing.wait();
    EXPECT_EQ(t.status, 0) << t.err;
    EXPECT_EQ(typed.frames(), (std::vector<sim::bytes>{code_frame(sim::SIM_CMD_DEVICE_INFO),
                                                       code_frame(CODE_DEBUG, sim::SIM_DEBUG_START),
                                                       code_frame(CODE_DEBUG, "ver"),
                                                       code_frame(CODE_DEBUG, sim::SIM_DEBUG_STOP)}));

    // Nobody connected in: no console, exit status 1.
    const auto none = rovd({"listen", "--port", std::to_string(sim::free_tcp_port()), "--for", "1", "--then", "console"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("no device connected in"), std::string::npos) << none.err;
}

class RovdConsole : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::debug_script greeting;
        const std::string hello = "console ready\n";
        greeting.segments.push_back(sim::bytes(hello.begin(), hello.end()));
        port.set_script(greeting);
        port.set_answer([](std::string_view line) -> std::string {
            return line == "ver" ? "RK7300 V1.0.0\n" : "unknown: " + std::string(line) + "\n";
        });
        ASSERT_TRUE(port.start(linktest::current_test_key()));
        addr = ipv4_text(port.address().addr);
    }
    // What the debug port received on its last connection.
    std::string received() { return text_of(rec.conn(static_cast<int>(rec.conn_count()) - 1).raw); }

    sim::recorder rec;
    sim::debug_port port{rec};
    std::string addr;
};

TEST_F(RovdConsole, TypedLinesGoWithCrLfAndTheAnswersComeBack)
{
    const auto r = rovd_fed({"console", addr}, {}, "ver\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "console ready\r\nRK7300 V1.0.0\r\n");
    EXPECT_EQ(received(), "ver\r\n");

    // A CR LF line end, a line too long for the console's buffer (not sent)
    // and a last line without its line end.
    const auto more = rovd_fed({"console", addr}, {}, "ver\r\n" + std::string(511, 'x') + "\nlast");
    EXPECT_EQ(more.status, 0) << more.err;
    EXPECT_EQ(received(), "ver\r\nlast\r\n");
    EXPECT_NE(more.err.find("a line of more than 510 bytes is not sent"), std::string::npos) << more.err;
    EXPECT_EQ(more.out, "console ready\r\nRK7300 V1.0.0\r\nunknown: last\r\n");
}

TEST_F(RovdConsole, PrintCommandsSendTheConsoleButtonsBytes)
{
    struct print_case {
        const char* what;
        const char* bytes;
    };
    const print_case cases[] = {
        {"ethernet", "printf_ethernet_info\r\n"},
        {"arp", "printf_arp_info\r\n"},
        {"modbus-on", "enmodbusdug\r\n"},
        {"modbus-off", "dismodbusdug\r\n"},
    };
    for (const print_case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto r = rovd({"console", addr, "--print", c.what});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(received(), c.bytes);
        EXPECT_EQ(r.out.rfind("console ready\r\n", 0), 0u) << r.out;
    }
    const size_t conns = rec.conn_count();
    EXPECT_EQ(rovd({"console", addr, "--print", "all"}).status, 2);
    EXPECT_EQ(rec.conn_count(), conns) << "a refused --print opened the console";
}

TEST_F(RovdConsole, TheDeviceClosingTheConsoleOrNoConsoleFails)
{
    sim::debug_script closing;
    closing.segments.push_back(sim::bytes{'b', 'y', 'e', '\n'});
    closing.close_after = true;
    port.set_script(closing);
    const auto r = rovd({"console", addr}); // input at its end at once

    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "bye\r\n");
    EXPECT_NE(r.err.find("the device closed the console"), std::string::npos) << r.err;
    port.stop();
    const auto none = rovd({"console", addr});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find(addr + ": LAN connect error"), std::string::npos) << none.err;
}

} // namespace
} // namespace clitest
