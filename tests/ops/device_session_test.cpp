// A job's requests to one simulated device in one session: the single
// connection and login the device saw, the exact bytes on it, and how a
// session that failed (no device, the login refused, the connection gone or
// silent mid-job) fails every later request without a byte sent.
#include "ops/device_session.h"

#include <chrono>
#include <functional>

#include "link/remote_conn.h"
#include "platform/net/sock.h"
#include "tests/ops/ops_sim_fixture.h"

namespace opstest::session_test {
namespace {

using DeviceSession = opstest::ops_sim_test;
using opstest::scripted_credentials;
using opstest::valid_image;
using sim::bytes;

// Commands that carry no data, as commands() lists them: the code byte followed by three zero
// bytes.
const bytes QUERY_LOGIN = {16, 0, 0, 0};
const bytes READ_CONFIG = {6, 0, 0, 0};
const bytes READ_VERSION = {13, 0, 0, 0};
const bytes RESTART = {11, 0, 0, 0};

// The login command as the device receives it: code 17 with the password copied into a zero-filled
// 32-byte field. The password must fit in those 32 bytes.
bytes login(const std::string& pw)
{
    bytes f(32, 0);
    std::copy(pw.begin(), pw.end(), f.begin());
    return sim::payload(17, f);
}

// Copies the bytes into the front of cfg.raw, so b must not be longer than raw.
device_config config_of(const bytes& b)
{
    device_config cfg;
    std::copy(b.begin(), b.end(), cfg.raw.begin());
    return cfg;
}

// The steps a job can take, each returning its status text.
enum class step { read, write, version, reboot };

// Reduces each step to its status text, so a whole job's outcome can be compared as a list of
// strings. The image is used only by step::write.
std::string run_step(device_session& s, step st, const device_config& image)
{
    switch (st) {
    case step::read: return s.read_image().status;
    case step::write: return s.write_image(image).status;
    case step::version: return s.read_version().status;
    case step::reboot: return s.reboot().status;
    }
    return {};
}

TEST_F(DeviceSession, EveryStepOfAJobGoesOverOneConnectionAndOneLogin)
{
    // Two different valid images, so the final snapshot shows that the write landed.
    const bytes before = valid_image("before");
    const bytes after = valid_image("after");
    dev_.edit([&](sim::device_state& s) {
        s.password = "secret";
        s.image = before;
        s.version = "RK7300 V3.1";
    });
    // The credentials answer "secret". asked counts how often a session put the question to them.
    scripted_credentials creds("secret");
    {
        // The inner block bounds the session's life, so that after it the test can check that
        // ending the session closed its connection.
        device_session s(local_device(), &creds, &running_, options_);
        const image_read_result r = s.read_image();
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(bytes(r.image.raw.begin(), r.image.raw.end()), before);
        // A write, then a read that follows it on the same session, shows that the connection
        // survives a write.
        EXPECT_EQ(run_step(s, step::write, config_of(after)), "更新设备成功");
        EXPECT_EQ(run_step(s, step::read, {}), "读取OK");
        EXPECT_EQ(run_step(s, step::version, {}), "RK7300 V3.1");
        EXPECT_EQ(run_step(s, step::reboot, {}), "重新启动成功");
        // Five requests later the session still counts as connected and records no failure.
        EXPECT_TRUE(s.connected());
        EXPECT_EQ(s.failure(), session_failure::none);
        // Open until the job ends: the device has not seen it close.
        ASSERT_EQ(rec_.conn_count("command"), 1u);
        EXPECT_FALSE(rec_.conn(0).closed);
    }
    EXPECT_TRUE(received(0).closed) << "the session's connection outlived it";
    // One login for the whole job: the credentials were asked once, and the device answered one
    // login query.
    EXPECT_EQ(creds.asked, 1);
    EXPECT_EQ(creds.statuses, std::vector<std::string>{"密码更新成功"});
    EXPECT_EQ(rec_.conn_count("command"), 1u);
    EXPECT_EQ(dev_.snapshot().login_queries, 1);
    EXPECT_EQ(dev_.snapshot().image, after);
    // The order shows the login happens only at the start. After the query and the login, each
    // step adds only its own command, and the second read follows the write directly.
    EXPECT_EQ(commands(), (std::vector<bytes>{QUERY_LOGIN, login("secret"), READ_CONFIG, sim::payload(5, after),
                                              READ_CONFIG, READ_VERSION, RESTART}));
    // The wire bytes are exactly these commands framed, with nothing sent in between.
    EXPECT_EQ(wire(), framed(commands()));
}

TEST_F(DeviceSession, AFailedSessionFailsEveryLaterRequestWithoutSending)
{
    const bytes image = valid_image("held");
    struct failure_case {
        const char* what;
        std::function<void()> setup;
        const char* password; // what the credentials answer; null: the question is cancelled
        std::vector<step> steps;
        std::vector<std::string> statuses;
        session_failure failure;
        // The number of command connections the case opens: 0 when the port is stopped before the
        // session.
        size_t connections;
        std::vector<bytes> received;
        std::vector<std::string> login_texts;
    };
    // Builds a setup that arms one fault on the given command code. With close the device drops
    // the connection; otherwise it stays silent and never replies.
    auto fault_at = [this](uint32_t code, bool close) {
        return [this, code, close] {
            sim::fault f;
            f.on_code = code;
            f.close = close;
            f.silence = !close;
            port_.faults().add(f);
        };
    };
    // The write frame reaches the device before the close, so it appears in that case's received
    // list.
    const bytes wrote = sim::payload(5, image);
    // Each row gives the steps run, the status each step returns, the failure the session records,
    // the connections and commands the device saw, and the texts the credentials were told. Every
    // request after the first failure returns its failure text.
    const failure_case cases[] = {
        {"no device", [this] { port_.stop(); }, "secret", {step::read, step::version},
         {"读取设备配置错误", "读取固件版本失败"}, session_failure::connect, 0, {}, {}},
        {"password refused", nullptr, "guess", {step::read, step::version},
         {"读取设备配置错误", "读取固件版本失败"}, session_failure::login, 1, {QUERY_LOGIN, login("guess")},
         {"密码更新错误"}},
        {"question cancelled", nullptr, nullptr, {step::version, step::read},
         {"读取固件版本失败", "读取设备配置错误"}, session_failure::login, 1, {QUERY_LOGIN}, {}},
        {"connection closed at the write", fault_at(5, true), "secret", {step::read, step::write, step::read},
         {"读取OK", "更新设备数据发送错误", "读取设备配置错误"}, session_failure::exchange, 1,
         {QUERY_LOGIN, login("secret"), READ_CONFIG, wrote}, {"密码更新成功"}},
        {"no reply to the version", fault_at(13, false), "secret", {step::version, step::reboot, step::read},
         {"读取固件版本失败", "重新启动命令发送失败", "读取设备配置错误"}, session_failure::exchange, 1,
         {QUERY_LOGIN, login("secret"), READ_VERSION}, {"密码更新成功"}},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device for each case.
        port_.stop();
        // Clears the previous case's fault so it cannot fire again. Restarting at the same address
        // keeps local_device() pointing at the new device.
        port_.faults().clear();
        ASSERT_TRUE(port_.start_at(port_.address()));
        // The recorder accumulates across cases, so the counts taken here let each case check only
        // its own connections and commands.
        const size_t conns_before = rec_.conn_count("command");
        const size_t cmds_before = commands().size();
        dev_.edit([&](sim::device_state& s) {
            s.password = "secret";
            s.image = image;
        });
        if (c.setup)
            c.setup();
        // A null password builds credentials whose question is cancelled (second argument false).
        scripted_credentials creds(c.password ? c.password : "", c.password != nullptr);
        std::vector<std::string> got;
        const auto start = std::chrono::steady_clock::now();
        {
            device_session s(local_device(), &creds, &running_, options_);
            for (step st : c.steps)
                got.push_back(run_step(s, st, config_of(image)));
            EXPECT_EQ(s.failure(), c.failure);
            // Whatever the failure, the session no longer reports a connection.
            EXPECT_FALSE(s.connected());
        }
        // The silent device costs one reply wait (3 s for the version),
        // never one per later request.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(got, c.statuses);
        EXPECT_EQ(creds.statuses, c.login_texts);
        // A refused or cancelled login is not asked again for the later steps.
        EXPECT_LE(creds.asked, 1);
        EXPECT_EQ(rec_.conn_count("command") - conns_before, c.connections);
        // When the case opened a connection, the session closed it when it ended.
        if (c.connections) {
            EXPECT_TRUE(received(static_cast<int>(conns_before)).closed);
        }
        const std::vector<bytes> all = commands();
        // Only this case's commands, from cmds_before onwards. Nothing beyond the failing request
        // was sent.
        EXPECT_EQ(std::vector<bytes>(all.begin() + static_cast<long>(cmds_before), all.end()), c.received);
    }
    // Across all cases the wire carries only the framed commands.
    EXPECT_EQ(wire(), framed(commands()));
}

TEST_F(DeviceSession, ARemoteDevicesKeptConnectionIsItsSessionAndStaysOpen)
{
    const bytes image = valid_image("remote");
    dev_.edit([&](sim::device_state& s) {
        // A password is set, but with a kept remote connection it is never asked for: the device
        // sees no login query.
        s.password = "never-asked";
        s.image = image;
        s.version = "RK7300 V9";
    });
    const int sock = tcp_connect(port_.address(), 2);
    ASSERT_GE(sock, 0);
    // The kept connection is started on a socket the test opened itself. Each session borrows it.
    std::shared_ptr<remote_conn> kept = remote_conn::start(sock, {}, options_);
    ASSERT_TRUE(kept);
    device_record dev = local_device();
    dev.mode = DEVICE_MODE_REMOTE;
    dev.conn = kept;
    scripted_credentials creds("secret");
    // Two jobs over the same connection show that each session leaves it open for the next one.
    for (int job = 0; job < 2; ++job) {
        device_session s(dev, &creds, &running_, options_);
        EXPECT_EQ(run_step(s, step::read, {}), "读取OK");
        EXPECT_EQ(run_step(s, step::version, {}), "RK7300 V9");
        EXPECT_TRUE(s.connected());
    }
    EXPECT_FALSE(kept->closed()) << "a session closed the kept connection";
    EXPECT_EQ(creds.asked, 0);
    EXPECT_EQ(rec_.conn_count("command"), 1u);
    EXPECT_EQ(dev_.snapshot().login_queries, 0);
    EXPECT_EQ(commands(), (std::vector<bytes>{READ_CONFIG, READ_VERSION, READ_CONFIG, READ_VERSION}));
    // After closing it, the recorder's raw bytes for that one connection hold all four commands
    // framed.
    kept->close();
    EXPECT_EQ(received(0).raw, framed(commands()));

    // A record whose connection is gone: nothing to reach, nothing sent.
    dev.conn.reset();
    // With no kept connection the session fails to connect at once.
    device_session gone(dev, &creds, &running_, options_);
    EXPECT_EQ(run_step(gone, step::read, {}), "读取设备配置错误");
    EXPECT_EQ(gone.failure(), session_failure::connect);
    // Still the four commands from the two jobs: nothing was sent for this session.
    EXPECT_EQ(commands().size(), 4u);
}

} // namespace
} // namespace opstest::session_test
