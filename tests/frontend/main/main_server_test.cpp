// The main dialog's incoming-device server: a device that connects in gets
// its Remote row, loses it when it leaves; a server that ends on its own
// says so and shows Start/Stop as stopped.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>

#include "platform/net/net_stream.h"
#include "tests/frontend/main_fixture.h"
#include "tests/sim/sim_connect_in.h"

namespace fetest {
namespace {

using namespace std::chrono_literals;

// The port that SetUp writes into the port field before sending Start.
constexpr uint16_t TEST_SERVER_PORT = 55557;

class MainServer : public main_dialog_test {
protected:
    // Each test begins with a listening server: a per-test bind address, the fixed port, Start
    // sent, and a wait until the port field is disabled, which the dialog does once the server
    // runs.
    void SetUp() override
    {
        main_dialog_test::SetUp();
        server_addr_ = test_address("server");
        dlg().server().cfg.bind_addr = server_addr_;
        dlg().set_int(MAIN_ID_SERVER_PORT, TEST_SERVER_PORT);
        ASSERT_TRUE(dlg().send_command(MAIN_ID_SERVER_START));
        ASSERT_TRUE(pump_until([&] { return !drv().enabled(MAIN_ID_SERVER_PORT); }, 2s)) << "not listening";
    }
    // Returns the first row whose mode cell reads "Remote", or -1, so tests can wait for a
    // connected device's row to appear or disappear.
    int remote_row()
    {
        for (int r = 0; r < devices_ctrl()->row_count(); ++r)
            if (devices_ctrl()->text(r, VIEW_COL_MODE) == "Remote")
                return r;
        return -1;
    }
    ipv4_endpoint server() const { return ipv4_endpoint(server_addr_, TEST_SERVER_PORT); }
    std::string status() { return drv().text(MAIN_ID_STATUS); }

    uint32_t server_addr_ = 0;
};

// A simulated device connects in. Its row shows its name and MAC with one record behind it, and
// once the client stops, the row and the record are both gone.
TEST_F(MainServer, DeviceThatLeavesLosesItsRow)
{
    const int rows_before = devices_ctrl()->row_count();
    sim::device dev;
    dev.edit([](sim::device_state& st) {
        st.info = sim::connect_in_info({0x02, 0x5A, 0x00, 0x00, 0x01, 0x07}, 0x0A000107, "leaving");
    });
    sim::recorder rec;
    sim::connect_in_client client(dev, rec);
    ASSERT_TRUE(client.start(server()));
    ASSERT_TRUE(pump_until([&] { return remote_row() >= 0; }, 3s));
    const int row = remote_row();
    EXPECT_EQ(devices_ctrl()->text(row, VIEW_COL_NAME), "leaving");
    EXPECT_EQ(devices_ctrl()->text(row, VIEW_COL_MAC), "02:5A:00:00:01:07");
    EXPECT_EQ(devices_.size(), 1u);

    client.stop();
    ASSERT_TRUE(pump_until([&] { return remote_row() < 0; }, 3s)) << "the row of a device that left stays";
    EXPECT_EQ(devices_ctrl()->row_count(), rows_before);
    EXPECT_EQ(devices_.size(), 0u);
    // The server keeps serving.
    EXPECT_FALSE(drv().enabled(MAIN_ID_SERVER_START));
    EXPECT_TRUE(drv().enabled(MAIN_ID_SERVER_STOP));
}

// Shutting down the listening socket makes the server end without a Stop. The dialog must show the
// network error, enable Start and the port field again and disable Stop, and a new Start must
// listen again.
TEST_F(MainServer, ServerEndingOnItsOwnShowsItStopped)
{
    {
        server_context& s = dlg().server();
        // The socket is read and shut down while listen_mu is held, the mutex the server context
        // keeps with listen_sock.
        std::lock_guard<std::mutex> lock(s.listen_mu);
        ASSERT_GT(s.listen_sock, 0);
        sock_shutdown(s.listen_sock);
    }
    ASSERT_TRUE(pump_until([&] { return status() == "LAN 服务器网络错误"; }, 2s));
    EXPECT_TRUE(pump_until([&] { return drv().enabled(MAIN_ID_SERVER_START); }, 1s));
    EXPECT_FALSE(drv().enabled(MAIN_ID_SERVER_STOP));
    EXPECT_TRUE(drv().enabled(MAIN_ID_SERVER_PORT));
    // Start serves again.
    ASSERT_TRUE(dlg().send_command(MAIN_ID_SERVER_START));
    EXPECT_TRUE(pump_until([&] { return !drv().enabled(MAIN_ID_SERVER_PORT); }, 2s));
    EXPECT_TRUE(drv().enabled(MAIN_ID_SERVER_STOP));
}

} // namespace
} // namespace fetest
