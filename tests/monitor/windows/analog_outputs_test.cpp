// The analog page's outputs, fill buttons, sample buttons and thermocouple
// type requests against the simulated module: the exact request bytes it
// receives and the texts the page shows.
#include "tests/monitor/page_fixture.h"

#include "monitor/session/monitor_session.h"

namespace montest {
namespace {

using sim::bytes;

class AnalogOutputs : public page_test {};

bytes be16s(std::initializer_list<uint16_t> values)
{
    bytes b;
    for (uint16_t v : values) {
        b.push_back(static_cast<uint8_t>(v >> 8));
        b.push_back(static_cast<uint8_t>(v));
    }
    return b;
}

bytes cat(bytes a, const bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(AnalogOutputs, EditTextsReachTheModuleScaled)
{
    ASSERT_TRUE(connect_as(0, 12));
    ASSERT_TRUE(aiq().set_text(aiq_out_ids[0], "abc"));
    ASSERT_TRUE(aiq().set_text(aiq_out_ids[1], "1.9999"));
    ASSERT_TRUE(aiq().set_text(aiq_out_ids[2], "-0.5"));
    ASSERT_TRUE(aiq().set_text(aiq_out_ids[8], "nan")); // beyond the eight channels sent: plays no part
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
    // The other five keep the start text "18.000" (0x4650).
    const bytes want = cat({18, 18, 0, 8}, be16s({0x0000, 0x07CF, 0xFE0C, 0x4650, 0x4650, 0x4650, 0x4650, 0x4650}));
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{want});
    EXPECT_EQ(status(), "AQ out OK");
}

TEST_F(AnalogOutputs, ExpansionModuleAndSixteenChannelTypes)
{
    ASSERT_TRUE(connect_as(2, 5));
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
    const auto got = wait_since_mark(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(head(got[0], 6), (bytes{0x1B, 0x14, 0x01, 0x01, 0x00, 0x08}));
    EXPECT_EQ(got[0].size(), 6u + 16u);

    // Type 68 sends sixteen values from the main module. The module is
    // type 68 before the selection's one info request goes out, so no
    // request is still on its way when the mark is set.
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) { st.main.type = 68; });
    ASSERT_TRUE(drv().select_combo(MON_ID_MODULE, 0));
    ASSERT_TRUE(pump_until([&] { return session().selected_module == 0 && session().module_type == 68; }));
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
    const auto q16 = wait_since_mark(1);
    ASSERT_EQ(q16.size(), 1u);
    EXPECT_EQ(head(q16[0], 4), (bytes{18, 34, 0, 16}));
    EXPECT_EQ(q16[0].size(), 4u + 32u);
}

TEST_F(AnalogOutputs, RefusalsSendNothing)
{
    // Not connected: the text goes to edit 3032, not to the status line.
    const std::string before = status();
    ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
    EXPECT_EQ(row_a_status(), "Out connect Failed");
    EXPECT_EQ(status(), before);

    ASSERT_TRUE(connect_as(0, 12));
    for (const char* text : {"nan", "inf", "1e39", "-1e17"}) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(aiq().set_text(aiq_out_ids[3], text));
        mark();
        ASSERT_TRUE(aiq().click(AIQ_ID_ANALOG_OUT));
        EXPECT_EQ(status(), "AQ out Failed");
        EXPECT_TRUE(nothing_since_mark());
    }
}

TEST_F(AnalogOutputs, FillButtons)
{
    struct fill_case {
        int button;
        uint8_t type;
        const char* even; // CH01, CH03, ...
        const char* odd;  // CH02, CH04, ...
    };
    const fill_case cases[] = {
        {AIQ_ID_FILL_18, 0, "18.000", "18.000"},
        {AIQ_ID_FILL_2, 0, "2.000", "2.000"},
        {AIQ_ID_FILL_MAX, 12, "9.999", "9.999"},
        {AIQ_ID_FILL_MIN, 0, "2.000", "2.000"},
        {AIQ_ID_FILL_MAX, 82, "9.999", "18.000"},
    };
    for (const fill_case& c : cases) {
        SCOPED_TRACE(c.button);
        session().module_type = c.type;
        ASSERT_TRUE(aiq().set_text(aiq_out_ids[31], "x"));
        ASSERT_TRUE(aiq().click(c.button));
        for (size_t i = 0; i < aiq_out_ids.size(); ++i)
            EXPECT_EQ(aiq().text(aiq_out_ids[i]), i % 2 ? c.odd : c.even) << "CH" << i + 1;
    }
}

TEST_F(AnalogOutputs, SampleButtonsSendOnlyWhileConnected)
{
    session().reference_busy = 1;
    mark();
    press(aiq_page(), AIQ_ID_SAMPLE_MAX);
    EXPECT_EQ(session().sample_column, 1);
    EXPECT_EQ(session().reference_busy, 0);
    EXPECT_TRUE(frames().empty());

    ASSERT_TRUE(connect_as(0, 12));
    mod_.edit([](sim::mon_state& st, sim::mon_faults&) {
        for (size_t k = 0; k < 32; ++k)
            st.samples[k] = static_cast<int32_t>(k + 1) * 12345;
    });
    mark();
    press(aiq_page(), AIQ_ID_SAMPLE_MIN);
    EXPECT_EQ(session().sample_column, 0);
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{bytes({45, 2, 0, 32})});
    // The answer fills the min column (type 12: CH01-CH04).
    ASSERT_TRUE(pump_until([&] { return aiq_page().text(aiq_min_ids[3]) == "0.4938"; }));
    EXPECT_EQ(aiq_page().text(aiq_max_ids[3]), "0.000");

    mark();
    ASSERT_TRUE(drv().select_combo(MON_ID_MODULE, 3));
    press(aiq_page(), AIQ_ID_SAMPLE_MAX);
    const auto got = wait_since_mark(2); // the info request of the selection, then the samples
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (bytes{50, 4, 2, 1, 0, 32}));
}

class Thermocouple : public page_test {};

TEST_F(Thermocouple, RefusalsGoToEdit3032)
{
    ASSERT_TRUE(aiq().click(AIQ_ID_TC_SET));
    EXPECT_EQ(row_a_status(), "Ktype connect Failed");
    drv().target().set_text(MON_ID_A_STATUS, "");
    ASSERT_TRUE(aiq().click(AIQ_ID_TC_GET));
    EXPECT_EQ(row_a_status(), "Ktype connect Failed");

    ASSERT_TRUE(connect_as(0, 12));
    for (int button : {AIQ_ID_TC_SET, AIQ_ID_TC_GET}) {
        drv().target().set_text(MON_ID_A_STATUS, "");
        mark();
        ASSERT_TRUE(aiq().click(button));
        EXPECT_EQ(row_a_status(), "For M1/2/3/4/5/6");
        EXPECT_TRUE(nothing_since_mark());
    }
}

TEST_F(Thermocouple, WriteAndReadOnAnExpansionModule)
{
    ASSERT_TRUE(connect_as(1, 25));
    ASSERT_TRUE(aiq().select_combo(AIQ_ID_TC_TYPE, 2));
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_TC_SET));
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{bytes({0x39, 0x05, 0x00, 0x01, 0x02, 0x00, 0x00})});
    EXPECT_EQ(status(), "Ktype set OK");

    // The module keeps index 2; a read asks for it and its answer (186)
    // selects it again after the selector was moved.
    ASSERT_TRUE(aiq().select_combo(AIQ_ID_TC_TYPE, 7));
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_TC_GET));
    EXPECT_EQ(wait_since_mark(1), std::vector<bytes>{bytes({58, 4, 0, 1, 0, 0})});
    EXPECT_EQ(status(), "Ktype get OK");
    EXPECT_TRUE(pump_until([&] { return aiq().combo_sel(AIQ_ID_TC_TYPE) == 2; }));
}

TEST_F(Thermocouple, WriteWithNoSelectionSendsNothing)
{
    ASSERT_TRUE(connect_as(4, 25));
    aiq_page().combo_set_sel(AIQ_ID_TC_TYPE, -1);
    ASSERT_EQ(aiq().combo_sel(AIQ_ID_TC_TYPE), -1);
    mark();
    ASSERT_TRUE(aiq().click(AIQ_ID_TC_SET));
    EXPECT_EQ(status(), "Ktype set Failed");
    EXPECT_TRUE(nothing_since_mark());
}

} // namespace
} // namespace montest
