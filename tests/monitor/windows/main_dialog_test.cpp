// The main dialog and its pages as a user meets them: start-up texts and
// hidden rows, tabs, fill buttons, pushed values on both pages, and the
// analog log with its start and stop.
#include <clocale>
#include <fstream>
#include <sstream>

#include <QWidget>

#include "monitor/conn/monitor_conn.h"
#include "monitor/windows/monitor_dispatch.h"
#include "monitor/session/monitor_session.h"
#include "ops/decode/monitor_tables.h"
#include "platform/files/files.h"
#include "tests/monitor/monitor_fixture.h"
#include "tests/test_support.h"

namespace montest {
namespace {

using namespace std::chrono_literals;

using testsupport::read_file;

std::vector<fs::path> logs_in(const fs::path& dir)
{
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("AI-TMP-", 0) == 0)
            out.push_back(e.path());
    return out;
}

using MonitorDialog = monitor_test;

TEST_F(MonitorDialog, StartUpState)
{
    EXPECT_EQ(dlg().caption(), "quar RK8600 monito V-2.2.H");
    EXPECT_EQ(drv().text(MON_ID_ADDRESS), "192.168.1.122");
    EXPECT_EQ(drv().text(MON_ID_PORT), "65528");
    EXPECT_TRUE(drv().enabled(MON_ID_CONNECT));
    EXPECT_FALSE(drv().enabled(MON_ID_DISCONNECT));
    ASSERT_EQ(dlg().combo_count(MON_ID_MODULE), 7);
    EXPECT_EQ(dlg().combo_text(MON_ID_MODULE, 0), "Main");
    EXPECT_EQ(dlg().combo_text(MON_ID_MODULE, 6), "M6");
    EXPECT_EQ(dlg().combo_data(MON_ID_MODULE, 6), 6);
    EXPECT_EQ(drv().combo_sel(MON_ID_MODULE), 0);
    // Rows A-D: defaults set, every control hidden.
    const struct {
        int address, port;
        const char* text;
    } rows[] = {{MON_ID_A_ADDRESS, MON_ID_A_PORT, "192.168.1.123"},
                {MON_ID_B_ADDRESS, MON_ID_B_PORT, "192.168.1.125"},
                {MON_ID_C_ADDRESS, MON_ID_C_PORT, "192.168.1.124"},
                {MON_ID_D_ADDRESS, MON_ID_D_PORT, "192.168.1.126"}};
    for (const auto& r : rows) {
        EXPECT_EQ(drv().text(r.address), r.text);
        EXPECT_EQ(drv().text(r.port), "65528");
        EXPECT_FALSE(drv().shown(r.address));
    }
    for (int id : {1058, 1078, 1059, 1066, 1077, 1067, 1061, 1065, 1062, 1076, 1060, 1047, 1046, 1050, 1051, 3031,
                   3032, 3033, 3034, 1079, 1080, 1081, 1082})
        EXPECT_FALSE(drv().shown(id)) << id;
    // Pages: digital shown, analog hidden; their start texts.
    EXPECT_TRUE(dlg().diq_page()->isVisible());
    EXPECT_FALSE(dlg().aiq_page()->isVisible());
    EXPECT_EQ(diq().text(diq_di_ids[63]), "0");
    EXPECT_EQ(diq().text(diq_counter_ids[0]), "0");
    EXPECT_EQ(aiq().text(aiq_value_ids[31]), "0.000");
    EXPECT_EQ(aiq().text(aiq_out_ids[0]), "18.000");
    EXPECT_FALSE(aiq().shown(aiq_min_ids[0]));
    EXPECT_FALSE(aiq().shown(aiq_out_max_ids[31]));
    EXPECT_FALSE(aiq().shown(kv_ids[0]));
    EXPECT_TRUE(aiq().shown(AIQ_ID_ANALOG_OUT));
    EXPECT_TRUE(aiq().shown(AIQ_ID_TC_TYPE));
    EXPECT_FALSE(aiq().shown(AIQ_ID_SAMPLE_MAX));
    EXPECT_EQ(dlg().aiq_page()->combo_text(AIQ_ID_TC_TYPE, 8), " C");
    // Every control carries its id for automation.
    EXPECT_EQ(dlg().control(MON_ID_STATUS)->accessibleDescription().toStdString(), "3029");
}

TEST_F(MonitorDialog, TabsSwitchPagesAndKeepTheirTexts)
{
    diq().set_text(diq_dq_ids[0], "1");
    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 1));
    EXPECT_TRUE(dlg().aiq_page()->isVisible());
    EXPECT_FALSE(dlg().diq_page()->isVisible());
    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 0));
    EXPECT_TRUE(dlg().diq_page()->isVisible());
    EXPECT_EQ(diq().text(diq_dq_ids[0]), "1");
}

TEST_F(MonitorDialog, HiddenFillButtonsWriteTheOutputEdits)
{
    const struct {
        int button;
        const char* first;
        const char* ninth;
    } cases[] = {{1078, "0.000", "0.000"}, {1059, "1.000", "1.000"}, {1066, "2.000", "2.000"},
                 {1077, "4.999", "4.999"}, {1076, "9.999", "9.999"}, {1067, "18.000", "18.000"},
                 {1060, "19.999", "19.999"}, {1062, "1", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        // Hidden: a user cannot click it, the handler still works.
        EXPECT_FALSE(drv().click(c.button));
        ASSERT_TRUE(dlg().send_command(c.button));
        EXPECT_EQ(aiq().text(aiq_out_ids[0]), c.first);
        EXPECT_EQ(aiq().text(aiq_out_ids[8]), c.ninth);
    }
    std::string seq;
    for (int id : aiq_out_ids)
        seq += aiq().text(id);
    EXPECT_EQ(seq, "12345678123456781234567812345678");
}

TEST_F(MonitorDialog, PushedValuesShowOnBothPages)
{
    ASSERT_TRUE(connect_as(142));
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {1234, -32768})));
    EXPECT_EQ(aiq().text(aiq_value_ids[0]), "1.234,");
    EXPECT_EQ(aiq().text(aiq_value_ids[1]), "-32.768,");
    ASSERT_TRUE(push_and_show(sim::mon_payload(142, {0, 3, 0x05})));
    EXPECT_EQ(diq().text(diq_di_ids[0]), "1");
    EXPECT_EQ(diq().text(diq_di_ids[1]), "0");
    EXPECT_EQ(diq().text(diq_di_ids[2]), "1");
    ASSERT_TRUE(push_and_show(sim::mon_payload(167, {0, 1, 0x01})));
    EXPECT_EQ(diq().text(diq_pi_ids[0]), "1");
    ASSERT_TRUE(push_and_show(sim::mon_values32(168, 2, {123456})));
    EXPECT_EQ(diq().text(diq_counter_ids[2]), "123456");
    // An expansion module's thermocouple answer selects the combo position.
    ASSERT_TRUE(drv().select_combo(MON_ID_MODULE, 2));
    ASSERT_TRUE(push_and_show(sim::mon_payload(186, {1, 1, 7})));
    EXPECT_EQ(aiq().combo_sel(AIQ_ID_TC_TYPE), 7);
    // A main-module push while M2 is selected changes nothing.
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {1})));
    EXPECT_EQ(aiq().text(aiq_value_ids[0]), "1.234,");
}

TEST_F(MonitorDialog, AnalogLogLinesBetweenStartAndStop)
{
    ASSERT_TRUE(connect_as(142));
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {1000}))); // before the log: not in it
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_START));
    EXPECT_EQ(drv().text(MON_ID_STATUS), "AI SAVE Open OK");
    EXPECT_TRUE(dlg().aiq_page()->logging());
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {2000, 3000})));
    ASSERT_TRUE(push_and_show(sim::mon_values16(144, 0, {10, 20, 30, 40, 50, 60, 70, 80, 50, 100, 1000, 2000})));
    ASSERT_TRUE(push_and_show(sim::mon_payload(142, {0, 1, 1}))); // digital: never logged
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {})));    // count 0: an empty line
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_STOP));
    EXPECT_FALSE(dlg().aiq_page()->logging());
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {4000}))); // after the stop: not in it
    const auto logs = logs_in(data_.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(read_file(logs[0]), "2.000,3.000,\r\n1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,1.0,2.0,\r\n\r\n");
    EXPECT_EQ(logs[0].string(), dlg().aiq_page()->log_path());
}

TEST_F(MonitorDialog, StartingALogAgainEndsTheFirst)
{
    ASSERT_TRUE(connect_as(12));
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_START));
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {1000})));
    const std::string first = dlg().aiq_page()->log_path();
    // A second start (in the same second it names the same file, which
    // starts afresh) leaves exactly one open log that gets the next lines.
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_START));
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {2000})));
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_STOP));
    const std::string second = dlg().aiq_page()->log_path();
    EXPECT_EQ(read_file(second), "2.000,\r\n");
    if (first != second) {
        EXPECT_EQ(read_file(first), "1.000,\r\n");
    }
}

TEST_F(MonitorDialog, BatchShowsTheLastValueAndLogsEveryFrame)
{
    // One hand-over of the receive thread: the info reply, then two
    // analog frames for CH01. The type reported first applies to the frames
    // after it; the control shows the last value; the log has both lines.
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_START));
    const sim::bytes info = sim::mon_payload(139, {12, 1, 0, 1, 0, 1, 0, 1, 0});
    const sim::bytes f1 = sim::mon_values16(143, 0, {1000}), f2 = sim::mon_values16(143, 0, {2000});
    std::vector<uint8_t> stream;
    std::vector<uint32_t> ends;
    for (const sim::bytes* f : {&info, &f1, &f2}) {
        stream.insert(stream.end(), f->begin(), f->end());
        ends.push_back(static_cast<uint32_t>(stream.size()));
    }
    monitor_dispatch_batch(stream.data(), ends.data(), ends.size(), &dlg());
    EXPECT_EQ(session().module_type, 12);
    EXPECT_EQ(aiq().text(aiq_value_ids[0]), "2.000,");
    EXPECT_EQ(drv().text(MON_ID_INFO), "RK7304/I1-I20/I2-I20/I3-I20/I4-I20/Q1-N/Q2-N/Q3-N/Q4-N");
    EXPECT_EQ(dispatched_, 3u);
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_STOP));
    EXPECT_EQ(read_file(dlg().aiq_page()->log_path()), "1.000,\r\n2.000,\r\n");
}

TEST_F(MonitorDialog, TheInfoFieldShowsTheCutLineAndHoldsTheWholeOneAsItsTooltip)
{
    // The longest line a main module gives: the longest model name, a
    // version, the longest name its reply has room for (255 data bytes less
    // type, eight slot codes and version) and the longest slot code in all
    // four input and four output slots.
    uint8_t type = 0;
    for (size_t t = 0; t < main_model_table.size(); ++t)
        if (main_model_table[t] && std::string_view(main_model_table[t]).size() >
                                       std::string_view(main_model_table[type] ? main_model_table[type] : "").size())
            type = static_cast<uint8_t>(t);
    uint8_t code = 0;
    for (size_t c = 0; c < slot_code_table.size(); ++c)
        if (std::string_view(slot_code_table[c]).size() > std::string_view(slot_code_table[code]).size())
            code = static_cast<uint8_t>(c);
    const std::string name(255 - 12, 'n');
    mod_.edit([&](sim::mon_state& st, sim::mon_faults&) {
        st.main.type = type;
        st.main.slot_codes.fill(code);
        st.main.version = "987";
        st.main.name = name;
        st.main.data_len = 255;
        return 0;
    });
    ASSERT_TRUE(connect());
    ASSERT_TRUE(pump_until([&] { return session().module_type == type && !session().module_info.empty(); }));
    std::string whole = std::string(main_model_table[type]) + "-V9.8.7" + name;
    for (const char* slot : {"/I1-", "/I2-", "/I3-", "/I4-", "/Q1-", "/Q2-", "/Q3-", "/Q4-"})
        whole.append(slot).append(slot_code_table[code]);
    EXPECT_EQ(drv().text(MON_ID_INFO), whole.substr(0, 63)) << "the field's own text stays cut";
    const QWidget* info = dlg().control(MON_ID_INFO);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->toolTip().toStdString(), whole);
    EXPECT_EQ(info->toolTip().toStdString().substr(whole.size() - 4 - std::string_view(slot_code_table[code]).size()),
              std::string("/Q4-") + slot_code_table[code])
        << "the last slot is there";
    EXPECT_EQ(info->accessibleDescription().toStdString(), "3020");
}

TEST_F(MonitorDialog, LogThatCannotBeCreatedLeavesLoggingOff)
{
    // A data folder below a plain file can be made by nobody, root included.
    std::ofstream(data_.path() / "blocker") << "x";
    session_.data_dir = data_.path() / "blocker" / "data";
    ASSERT_TRUE(dlg().send_command(MON_ID_LOG_START));
    EXPECT_EQ(drv().text(MON_ID_STATUS), "AI SAVE Open Failed");
    EXPECT_FALSE(dlg().aiq_page()->logging());
    EXPECT_FALSE(dlg().aiq_page()->log_append("1.000,\r\n"));
}

TEST_F(MonitorDialog, Screenshot)
{
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        st.main.type = 12;
        st.main.name = "bench";
        st.main.data_len = 17;
        return 0;
    });
    ASSERT_TRUE(connect());
    ASSERT_TRUE(pump_until([&] { return session().module_type == 12; }));
    ASSERT_TRUE(push_and_show(sim::mon_payload(142, {0, 16, 0x5A, 0xC3})));
    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 1));
    ASSERT_TRUE(push_and_show(sim::mon_values16(143, 0, {1000, 2500, -750, 4999, 0, 12, 18000, 9999})));
    drv().pump(30);
    const fs::path out = testsupport::output_dir("monitor") / "quar_RWQ_monitor.png";
    ASSERT_TRUE(drv().save_png(out.string()));
    EXPECT_GT(fs::file_size(out), 1000u);
    if (const char* extra = std::getenv("ROVD_MONITOR_SCREENSHOT")) {
        ASSERT_TRUE(drv().save_png(extra));
    }
}

} // namespace
} // namespace montest

namespace montest {
namespace {

// A trial against a running `rovd_sim --monitor <address>` as a user makes
// it: Connect, watch the pushed values, Disconnect. Skipped unless
// ROVD_MONITOR_SIM names the simulator's loopback address; the PNG goes to
// test-output/monitor/quar_RWQ_monitor_rovd_sim.png.
TEST_F(MonitorDialog, TryAgainstRovdSim)
{
    const char* address = std::getenv("ROVD_MONITOR_SIM");
    if (!address)
        GTEST_SKIP() << "set ROVD_MONITOR_SIM to the address of rovd_sim --monitor";
    ASSERT_TRUE(drv().set_text(MON_ID_ADDRESS, address));
    ASSERT_TRUE(drv().set_text(MON_ID_PORT, "65528"));
    ASSERT_TRUE(drv().click(MON_ID_CONNECT));
    ASSERT_EQ(drv().text(MON_ID_STATUS), "Connect OK");
    EXPECT_TRUE(pump_until([&] { return drv().text(MON_ID_INFO).rfind("RK7304-V1.2.3rovd_sim/", 0) == 0; }))
        << drv().text(MON_ID_INFO);
    ASSERT_TRUE(pump_until([&] { return dispatched_ > 10; }));
    EXPECT_NE(diq().text(diq_counter_ids[0]), "0");
    ASSERT_TRUE(drv().select_tab(MON_ID_TABS, 1));
    drv().pump(300);
    EXPECT_EQ(aiq().text(aiq_value_ids[2]), "4.999,");
    const fs::path out = testsupport::output_dir("monitor") / "quar_RWQ_monitor_rovd_sim.png";
    ASSERT_TRUE(drv().save_png(out.string()));
    ASSERT_TRUE(drv().click(MON_ID_DISCONNECT));
    EXPECT_EQ(drv().text(MON_ID_STATUS), "Disconnect...");
    EXPECT_TRUE(drv().enabled(MON_ID_CONNECT));
}

} // namespace
} // namespace montest

namespace montest {
namespace {

TEST_F(MonitorDialog, StatusLineFormatsInTheCLocale)
{
    // Qt takes the user's locale at start-up; a decimal comma locale, where
    // installed, must not change the status texts.
    const char* had = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = had ? had : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no decimal-comma locale installed";
    monitor_status_printf(&dlg(), 1, "%.3f", 1.5);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(drv().text(MON_ID_STATUS), "1.500");
    monitor_status_printf(&dlg(), 0, "%s", "not shown");
    EXPECT_EQ(drv().text(MON_ID_STATUS), "1.500");
}

} // namespace
} // namespace montest
