// A trial of the outputs against a running `rovd_sim --monitor <address>`,
// as a user makes it: analog and digital outputs, the analog log started
// and stopped, and a two-point calibration. Skipped unless ROVD_MONITOR_SIM
// names the simulator's loopback address; rovd_sim prints what it receives.
#include "tests/monitor/page_fixture.h"

#include <cstdlib>

#include "monitor/session/monitor_session.h"
#include "platform/files/files.h"

namespace montest {
namespace {

class OutputsTrial : public page_test {};

TEST_F(OutputsTrial, AgainstRovdSim)
{
    const char* address = std::getenv("ROVD_MONITOR_SIM");
    if (!address)
        GTEST_SKIP() << "set ROVD_MONITOR_SIM to the address of rovd_sim --monitor";
    ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, address));
    ASSERT_TRUE(drv().set_text(MON_ID_PORT, "65528"));
    ASSERT_TRUE(drv().click(MON_ID_CONNECT));
    ASSERT_EQ(drv().text(MON_ID_STATUS), "Connect OK");
    ASSERT_TRUE(pump_until([&] { return session().module_type != 0; }));

    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 1));
    ASSERT_TRUE(aiq().set_text(aiq_out_ids[0], "1.9999"));
    ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
    EXPECT_EQ(status(), "AQ out OK");

    ASSERT_TRUE(drv().click(MON_ID_LOG_START));
    EXPECT_EQ(status(), "AI SAVE Open OK");
    const std::string log = aiq_page().log_path();
    drv().pump(500);
    ASSERT_TRUE(drv().click(MON_ID_LOG_STOP));
    std::string content;
    ASSERT_TRUE(read_file_bytes(log, &content));
    EXPECT_NE(content.find("\r\n"), std::string::npos) << log;
    std::printf("trial: log %s, %zu bytes, begins %.40s\n", log.c_str(), content.size(), content.c_str());

    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 0));
    ASSERT_TRUE(diq().click(DIQ_ID_ALTERNATE));
    ASSERT_TRUE(diq().click(DIQ_ID_OUTPUT));
    EXPECT_EQ(status(), "DQ out OK");

    // The calibration controls are hidden; their buttons still work.
    for (size_t c = 0; c < 32; ++c) {
        aiq_page().set_text(aiq_min_ids[c], "2.0");
        aiq_page().set_text(aiq_max_ids[c], "10.0");
    }
    drv().target().set_text(MON_ID_STATUS, "");
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_TWO_POINT_INPUT));
    EXPECT_EQ(status(), ""); // the input calibration shows nothing when it went out
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_ADC_RESET));
    EXPECT_EQ(status(), "ADC reset OK");
    drv().pump(200);
    ASSERT_TRUE(drv().click(MON_ID_DISCONNECT));
}

} // namespace
} // namespace montest
