// A job of rovd on a device (write's read, write and read back; apply's, one
// per row; inventory's image and version) takes one connection and one
// login on that device, counted by the simulated device; the frames on that
// connection are exactly the job's requests in order, and a job whose
// connection fails stops there without connecting again.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "config/device_config_layout.h"
#include "tests/cli/device_frames.h"
#include "tests/cli/rovd_program.h"
#include "tests/link/link_sim_fixture.h"
#include "tests/sim/sim_fleet.h"

namespace clitest::one_connection {
namespace {

// One simulated device per index, so each case's received list holds exactly DEVICES entries and
// entry i belongs to the device at addr(i).
constexpr size_t DEVICES = 3;
const char* const PASSWORD = "pw-ok";

// The factory configuration with only its name changed; distinct names make the images differ, so
// write has something to send unless the name matches what restart stored.
device_config named(const std::string& name)
{
    device_config cfg = factory_workspace().config;
    cfg.set_name(name);
    return cfg;
}

// The bytes the recorder must have seen on the wire: each payload run through frame_encode and
// appended in order, so raw framing is checked as well as the decoded frames.
sim::bytes framed(const std::vector<sim::bytes>& payloads)
{
    sim::bytes out;
    for (const sim::bytes& p : payloads) {
        const sim::bytes f = sim::frame_encode(p);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

// The password is copied to the front of 32 zero bytes, the zeros left as padding, and sent as a
// payload with code 17.
sim::bytes login_frame(const std::string& pw)
{
    sim::bytes f(32, 0);
    std::copy(pw.begin(), pw.end(), f.begin());
    return sim::payload(17, f);
}

// Requests a job sends without a body, built once and compared frame by frame with what each
// device recorded.
const sim::bytes QUERY_LOGIN = code_frame(16);
const sim::bytes READ_CONFIG = code_frame(6);
const sim::bytes READ_VERSION = code_frame(13);

class RovdOneConnection : public ::testing::Test {
protected:
    // Stops the previous fleet and starts a fresh one, so connection and login counts start from
    // zero for each case; device i holds an image named unit-i, PASSWORD and a version ending in
    // i. A case's setup must run after this, as it adds faults to the new fleet's ports.
    void restart()
    {
        devices.stop();
        ASSERT_TRUE(devices.start(linktest::current_test_key(), DEVICES)) << "no loopback addresses free";
        for (size_t i = 0; i < DEVICES; ++i)
            devices[i].dev.edit([&](sim::device_state& s) {
                s.image = bytes_of(named("unit-" + std::to_string(i)));
                s.password = PASSWORD;
                s.version = "RK7300 V1.2." + std::to_string(i);
            });
    }
    // Addresses exist only once the fleet has started, which is why each case builds its arguments
    // in a lambda.
    std::string addr(size_t i) { return devices[i].address; }

    testsupport::temp_dir dir;
    sim::fleet devices;
};

TEST_F(RovdOneConnection, EachDeviceSeesOneConnectionAndOneLoginPerJob)
{
    const device_config want = named("written");
    const auto want_file = write_dev(dir.path() / "want.dev", want);
    const auto same_file = write_dev(dir.path() / "same.dev", named("unit-0"));
    const device_config tmpl = named("tp");
    const auto tmpl_file = write_dev(dir.path() / "template.dev", tmpl);
    // What apply must write to row i: the template renamed and readdressed from the targets file,
    // e.g. row 1 becomes row-1 with 127.0.0.51.
    auto row_image = [&](size_t i) {
        device_config c = tmpl;
        c.set_name("row-" + std::to_string(i));
        c.set_ipv4(CFG_IP_ADDR, 127, 0, 0, static_cast<uint8_t>(50 + i));
        return bytes_of(c);
    };
    // A whole successful write: login query, login, read of the current image, write of the new
    // one (code 5), then a read back.
    auto written = [&](const sim::bytes& image) {
        return std::vector<sim::bytes>{QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG, sim::payload(5, image),
                                       READ_CONFIG};
    };
    using frames = std::vector<sim::bytes>;
    struct job_case {
        const char* what;
        std::function<void()> setup;                     // on the fresh devices
        std::function<std::vector<std::string>()> args;  // the addresses are known once they run
        std::string password;
        int status;
        std::vector<frames> received; // per device; empty: never reached
        const char* err;              // a text the run must print
    };
    // One row per device, in device order, with CR LF endings; the name and address match what
    // row_image builds.
    auto targets = [&] {
        std::string csv = "address,basic.device_name,wan.ip_address\r\n";
        for (size_t i = 0; i < DEVICES; ++i)
            csv += addr(i) + ",row-" + std::to_string(i) + ",127.0.0." + std::to_string(50 + i) + "\r\n";
        const auto path = dir.path() / "targets.csv";
        std::ofstream(path, std::ios::binary) << csv;
        return path.string();
    };
    const job_case cases[] = {
        {"write", nullptr, [&] { return std::vector<std::string>{"write", addr(1), want_file.string(), "--yes"}; },
         PASSWORD, 0, {{}, written(bytes_of(want)), {}}, "更新设备成功"},
        {"write of what the device holds", nullptr,
         [&] { return std::vector<std::string>{"write", addr(0), same_file.string(), "--yes"}; }, PASSWORD, 0,
         {{QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG}, {}, {}}, "nothing written"},
        {"write with the password refused", nullptr,
         [&] { return std::vector<std::string>{"write", addr(2), want_file.string(), "--yes"}; }, "wrong", 1,
         {{}, {}, {QUERY_LOGIN, login_frame("wrong")}}, "密码更新错误"},
        {"write whose connection closes at the write",
         [&] {
             // The device closes the connection when the write (code 5) arrives, so the expected
             // frames end with that write and the device must still count a single connection.
             sim::fault f;
             f.on_code = 5;
             f.close = true;
             devices[0].port.faults().add(f);
         },
         [&] { return std::vector<std::string>{"write", addr(0), want_file.string(), "--yes"}; }, PASSWORD, 1,
         {{QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG, sim::payload(5, bytes_of(want))}, {}, {}},
         "更新设备数据发送错误"},
        {"apply", nullptr,
         [&] {
             return std::vector<std::string>{"apply", tmpl_file.string(), targets(), "--jobs", "2", "--yes"};
         },
         PASSWORD, 0, {written(row_image(0)), written(row_image(1)), written(row_image(2))}, "更新设备成功"},
        {"inventory", nullptr,
         [&] { return std::vector<std::string>{"inventory", addr(0), addr(1), addr(2), "--jobs", "3"}; }, PASSWORD,
         0,
         {{QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG, READ_VERSION},
          {QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG, READ_VERSION},
          {QUERY_LOGIN, login_frame(PASSWORD), READ_CONFIG, READ_VERSION}},
         ""},
    };
    for (const job_case& c : cases) {
        SCOPED_TRACE(c.what);
        restart();
        if (c.setup)
            c.setup();
        // The password reaches rovd through the environment; the refused case sets "wrong", which
        // the device rejects after the login frame.
        const auto r = rovd(c.args(), {"ROVD_PASSWORD=" + c.password});
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        for (size_t i = 0; i < DEVICES; ++i) {
            SCOPED_TRACE("device " + std::to_string(i));
            // A device the case never reached must show zero connections and zero logins, not just
            // no frames.
            const bool reached = !c.received[i].empty();
            EXPECT_EQ(devices.connections(i), reached ? 1u : 0u);
            EXPECT_EQ(devices.logins(i), reached ? 1 : 0);
            EXPECT_EQ(devices[i].rec.frames("command"), c.received[i]);
            EXPECT_EQ(devices[i].rec.raw("command"), framed(c.received[i]));
        }
    }
}

} // namespace
} // namespace clitest::one_connection
