// The debug console as a user works it: the main dialog runs as rovd_route
// runs it, and every click, key and close reaches the windows through the
// window system's path, so a window that a modal main dialog blocked would
// take none of it. The simulated device's debug port records the bytes.
#include <cstdio>
#include <memory>

#include "tests/frontend/console_fixture.h"
#include "tests/realinput/real_input.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_console_commands.h"
#include "tests/sim/sim_device.h"

namespace fetest {
namespace {

constexpr mac_address CONSOLE_MAC = {0x02, 0x5A, 0x00, 0x00, 0x00, 0x21};

using sim::ip_text;

// Does not create the dialog in SetUp; SetUp starts the simulated debug port with a greeting and a
// fixed answer to "ver".
class RealInputConsole : public console_test {
protected:
    RealInputConsole() { create_in_setup_ = false; }

    void SetUp() override
    {
        console_test::SetUp();
        ASSERT_TRUE(port_.start(test_name() + "debug"));
        // open_from_menu waits for this greeting to show in the console before it returns the
        // console.
        port_.set_script({{to_bytes("rovd-sim debug\r\n")}});
        port_.set_answer([](std::string_view line) { return line == "ver" ? std::string("V-sim-1.0\r\n") : std::string(); });
    }
    void TearDown() override
    {
        main_dialog_test::TearDown();
        port_.stop();
    }

    // The device's row, selected by a click on its name.
    void list_and_select()
    {
        // The row must exist before the real click on its name cell selects it, and first_selected
        // confirms the selection.
        const int row = add_device(CONSOLE_MAC, port_.address().addr, "dbg");
        ASSERT_GE(row, 0);
        ASSERT_TRUE(realinput::click_cell(dlg().list(MAIN_ID_DEVICE_LIST), row, VIEW_COL_NAME));
        ASSERT_EQ(devices_ctrl()->first_selected(), row);
    }
    // "工具" → "显示设备调试信息", clicked; the console it opened, once the
    // device's greeting shows.
    quar_dugx_info* open_from_menu()
    {
        // The count taken before the menu click picks out the new console even when one is already
        // open. The method returns nullptr if the menu choice fails, no new console appears, or
        // the greeting never shows.
        const size_t before = consoles().size();
        if (!realinput::choose_menu(dlg(), "工具", "显示设备调试信息"))
            return nullptr;
        if (!pump_until([&] { return consoles().size() == before + 1; }))
            return nullptr;
        quar_dugx_info* c = consoles().back();
        return pump_until([&] { return c->isVisible() && shown(c).find("rovd-sim debug") != std::string::npos; })
                   ? c
                   : nullptr;
    }
    size_t debug_conns() const { return rec_.conn_count("debug"); }
    // True when no debug connection is still open; records of other ports are ignored, and an
    // empty list also gives true.
    static bool all_debug_conns_closed(const std::vector<sim::conn_record>& conns)
    {
        for (const sim::conn_record& r : conns)
            if (r.port == "debug" && !r.closed)
                return false;
        return true;
    }
    void run(const std::function<void()>& steps) { realinput::run_as_program(dlg(), steps); }

    realinput::program_services program_;
    sim::device sim_device_; // before the port: its answers read the device
    sim::debug_port port_{rec_};
};

struct print_button {
    int id;
    const char* bytes;
};
// Each button and the exact bytes the device must receive for it, in the order the tests click
// them; the answer test indexes its expected lines in the same order.
constexpr print_button print_buttons[] = {
    {DEBUG_ID_RTU_ON, "enmodbusdug\r\n"},
    {DEBUG_ID_RTU_OFF, "dismodbusdug\r\n"},
    {DEBUG_ID_ETHERNET, "printf_ethernet_info\r\n"},
    {DEBUG_ID_ARP, "printf_arp_info\r\n"},
};

// want gathers every command sent so far and is passed whole to wait_received, so after the third
// click the device must have received the first three lines in order.
TEST_F(RealInputConsole, TheMenuOpensAConsoleWhosePrintButtonsReachTheDevice)
{
    run([&] {
        list_and_select();
        quar_dugx_info* c = open_from_menu();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->caption(), "Debug local-<" + ip_text(port_.address()) + ">");
        EXPECT_FALSE(realinput::blocked(c)) << "the main dialog blocks the console";
        std::string want;
        for (const print_button& b : print_buttons) {
            SCOPED_TRACE(b.bytes);
            ASSERT_TRUE(realinput::click(*c, b.id));
            want += b.bytes;
            EXPECT_TRUE(wait_received("debug", to_bytes(want)));
        }
    });
}

// The simulated device answers each print command with the line a device
// prints, and that line shows in the console's log.
TEST_F(RealInputConsole, EachPrintButtonsAnswerFromTheDeviceShowsInTheLog)
{
    const uint32_t host = port_.address().addr;
    // console_commands answers each line from the simulated device's state. Capturing the
    // shared_ptr keeps it alive as long as the port holds the answer callback.
    auto commands = std::make_shared<sim::console_commands>(&sim_device_, host, sim::sim_mac_of(host));
    port_.set_answer([commands](std::string_view line) { return commands->answer(line); });
    const std::string ip = ip_text(port_.address());
    char mac[18];
    std::snprintf(mac, sizeof mac, "02:00:%02X:%02X:%02X:%02X", host >> 24, (host >> 16) & 0xFF, (host >> 8) & 0xFF,
                  host & 0xFF);
    const std::string answers[] = {
        "modbus rtu debug: on",
        "modbus rtu debug: off",
        "eth0: link up 100M full-duplex, ip " + ip + " mask 255.0.0.0 gw 0.0.0.0",
        "ip " + ip + " mac " + mac,
    };
    run([&] {
        list_and_select();
        quar_dugx_info* c = open_from_menu();
        ASSERT_NE(c, nullptr);
        for (size_t i = 0; i < std::size(print_buttons); ++i) {
            SCOPED_TRACE(print_buttons[i].bytes);
            ASSERT_TRUE(realinput::click(*c, print_buttons[i].id));
            EXPECT_TRUE(pump_until([&] { return shown(c).find(answers[i]) != std::string::npos; })) << shown(c);
            EXPECT_EQ(shown(c).find("unknown command"), std::string::npos) << shown(c);
            // Only the first two buttons change RTU debug: it is on after the first and off after
            // the second.
            if (i < 2) {
                EXPECT_EQ(commands->rtu_debug(), i == 0);
            }
        }
    });
}

TEST_F(RealInputConsole, VerTypedIntoTheLogWithEnterReachesTheDeviceAndItsAnswerShows)
{
    run([&] {
        list_and_select();
        quar_dugx_info* c = open_from_menu();
        ASSERT_NE(c, nullptr);
        // The log edit is clicked first so the keys go to it; "\r" is Enter, and the device must
        // receive "ver" ending in CR LF.
        ASSERT_TRUE(realinput::click(c->log_edit()));
        ASSERT_TRUE(realinput::type(c, "ver\r"));
        EXPECT_TRUE(wait_received("debug", to_bytes("ver\r\n")));
        EXPECT_TRUE(pump_until([&] { return shown(c).find("V-sim-1.0") != std::string::npos; })) << shown(c);
    });
}

TEST_F(RealInputConsole, TheConsolesCloseBoxEndsItsConnection)
{
    run([&] {
        list_and_select();
        quar_dugx_info* c = open_from_menu();
        ASSERT_NE(c, nullptr);
        ASSERT_TRUE(realinput::close_request(c));
        EXPECT_TRUE(pump_until([&] { return consoles().empty(); })) << "the main dialog deletes the closed console";
        // The console's connection is the last one recorded, so its closed flag shows that the
        // close box ended it.
        EXPECT_TRUE(rec_.wait_for(
            [](const std::vector<sim::conn_record>& conns) {
                return !conns.empty() && conns.back().port == "debug" && conns.back().closed;
            },
            std::chrono::seconds(5)));
        EXPECT_TRUE(dlg().isVisible()) << "the main dialog stays";
    });
}

// Two consoles on one device open separate connections, and each connection receives only its own
// console's clicks. Closing the main window then deletes every console and closes every debug
// connection.
TEST_F(RealInputConsole, TheMainWindowsMenuWorksWhileAConsoleIsOpenAndItsCloseEndsEveryConsole)
{
    run([&] {
        list_and_select();
        quar_dugx_info* first = open_from_menu();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(realinput::click(*first, DEBUG_ID_ARP));
        ASSERT_TRUE(wait_received("debug", to_bytes("printf_arp_info\r\n")));
        // Back to the main window, with the console open beside it.
        quar_dugx_info* second = open_from_menu();
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(debug_conns(), 2u);
        ASSERT_TRUE(realinput::click(*second, DEBUG_ID_RTU_ON));
        ASSERT_TRUE(realinput::click(*first, DEBUG_ID_RTU_OFF));
        EXPECT_TRUE(rec_.wait_for(
            [](const std::vector<sim::conn_record>& conns) {
                // The first console sent ARP, then RTU off, and the second sent only RTU on, so
                // the commands of the two consoles never mixed.
                return conns.size() == 2 && conns[0].raw == to_bytes("printf_arp_info\r\ndismodbusdug\r\n") &&
                       conns[1].raw == to_bytes("enmodbusdug\r\n");
            },
            std::chrono::seconds(5)));
        ASSERT_TRUE(realinput::close_request(&dlg()));
    });
    // Checked after run returns, once the main window's close has been handled.
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_EQ(dlg().debug_consoles(), nullptr) << "the main dialog's close deletes the consoles";
    EXPECT_TRUE(rec_.wait_for(all_debug_conns_closed, std::chrono::seconds(5)));
}

} // namespace
} // namespace fetest
