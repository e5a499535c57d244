// The main dialog's hidden rows against simulated reference devices: the
// test outputs they receive, the min/max readings they answer, and what a
// row shows when the device is missing, silent or answers short.
#include "tests/monitor/page_fixture.h"

#include "monitor/session/monitor_session.h"

namespace montest {
namespace {

using sim::bytes;

class ReferenceRows : public page_test {
protected:
    void SetUp() override
    {
        page_test::SetUp();
        ref_ = start_reference(ref_rec_, "ref");
        ASSERT_TRUE(ref_);
    }
    void TearDown() override
    {
        if (ref_)
            ref_->stop();
        page_test::TearDown();
    }

    // Points a row's address and port edits at the reference device.
    void aim(int address_edit, int port_edit)
    {
        dlg().set_text(address_edit, ip_text(ref_->address()));
        dlg().set_text(port_edit, std::to_string(ref_->address().port));
    }
    // The frames the reference device received, once it has n of them
    // (bounded wait).
    std::vector<bytes> ref_frames(size_t n = 0) const
    {
        ref_rec_.wait_for(
            [n](const std::vector<sim::conn_record>& conns) {
                size_t k = 0;
                for (const auto& c : conns)
                    k += c.frames.size();
                return k >= n;
            },
            std::chrono::seconds(2));
        return ref_rec_.frames();
    }
    bool ref_closed()
    {
        return ref_rec_.wait_for(
            [](const std::vector<sim::conn_record>& c) { return !c.empty() && c.back().closed; },
            std::chrono::seconds(2));
    }
    void set_samples(uint8_t count)
    {
        ref_->edit([count](sim::mon_state& st, sim::mon_faults&) {
            for (size_t k = 0; k < 32; ++k)
                st.samples[k] = static_cast<int32_t>(k + 1) * 100000 + 5000; // k+1.05
            st.sample_count = count;
        });
    }

    sim::recorder ref_rec_;
    std::unique_ptr<sim::monitor_module> ref_;
};

TEST_F(ReferenceRows, TestOutputsReachTheReferenceDevice)
{
    aiq_page().set_text(aiq_out_ids[0], "1.9999");
    aiq_page().set_text(aiq_out_ids[31], "-0.5");
    aim(MON_ID_A_ADDRESS, MON_ID_A_PORT);
    press(dlg(), MON_ID_A_TEST_OUT);
    EXPECT_EQ(drv().text(MON_ID_A_STATUS), "OutOK");
    ASSERT_TRUE(ref_closed());
    auto got = ref_frames(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_EQ(got[0].size(), 68u);
    EXPECT_EQ(head(got[0], 8), (bytes{18, 66, 0, 32, 0x07, 0xCF, 0x46, 0x50}));
    EXPECT_EQ(bytes(got[0].end() - 2, got[0].end()), (bytes{0xFE, 0x0C}));

    // Row B's 32-bit output uses row B's edits (1064/1073), not row A's.
    dlg().set_text(MON_ID_A_PORT, "1");
    aim(MON_ID_B_ADDRESS, MON_ID_B_PORT);
    press(dlg(), MON_ID_B_TEST_OUT32);
    EXPECT_EQ(drv().text(MON_ID_B_STATUS), "OutOK");
    got = ref_frames(2);
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[1].size(), 132u);
    // 1.9999 x 100000 in single precision: 199990 (0x00030D36).
    EXPECT_EQ(head(got[1], 8), (bytes{59, 130, 0, 32, 0x00, 0x03, 0x0D, 0x36}));
}

TEST_F(ReferenceRows, FailuresOfTheTestOutput)
{
    // A bad address: the connect step's "IPError" is overwritten.
    dlg().set_text(MON_ID_A_ADDRESS, "abc");
    press(dlg(), MON_ID_A_TEST_OUT);
    EXPECT_EQ(drv().text(MON_ID_A_STATUS), "ConnectFailed");

    // A value that cannot be encoded: no connection is made at all.
    aim(MON_ID_B_ADDRESS, MON_ID_B_PORT);
    aiq_page().set_text(aiq_out_ids[5], "inf");
    press(dlg(), MON_ID_B_TEST_OUT);
    EXPECT_EQ(drv().text(MON_ID_B_STATUS), "OutFailed");
    EXPECT_EQ(ref_rec_.conn_count(), 0u);
}

TEST_F(ReferenceRows, MinMaxFillTheOutputColumns)
{
    set_samples(32);
    aim(MON_ID_C_ADDRESS, MON_ID_C_PORT);
    press(dlg(), MON_ID_C_GET_MIN);
    EXPECT_EQ(drv().text(MON_ID_C_STATUS), "GetOK");
    EXPECT_EQ(ref_frames(), std::vector<bytes>{bytes({45, 2, 0, 32})});
    for (size_t k = 0; k < 8; ++k)
        EXPECT_EQ(aiq_page().text(aiq_out_min_ids[k]), std::to_string(k + 1) + ".0500") << k;
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[8]), "0.000"); // type 0: eight channels
    EXPECT_EQ(aiq_page().text(aiq_out_max_ids[0]), "0.000");
    EXPECT_EQ(session().reference_busy, 1); // stays until a sample button
    ASSERT_TRUE(ref_closed());

    // Type 68: sixteen channels.
    session().module_type = 68;
    aim(MON_ID_D_ADDRESS, MON_ID_D_PORT);
    press(dlg(), MON_ID_D_GET_MAX);
    EXPECT_EQ(drv().text(MON_ID_D_STATUS), "GetOK");
    EXPECT_EQ(aiq_page().text(aiq_out_max_ids[15]), "16.0500");
    EXPECT_EQ(aiq_page().text(aiq_out_max_ids[16]), "0.000");
}

TEST_F(ReferenceRows, Type82PairsRowCFirstRowDSecond)
{
    session().module_type = 82;
    set_samples(32);
    aim(MON_ID_C_ADDRESS, MON_ID_C_PORT);
    press(dlg(), MON_ID_C_GET_MAX);
    aim(MON_ID_D_ADDRESS, MON_ID_D_PORT);
    ref_->edit([](sim::mon_state& st, sim::mon_faults&) { st.samples[0] = -250000; });
    press(dlg(), MON_ID_D_GET_MAX);
    const char* want[] = {"1.0500", "-2.5000", "2.0500", "2.0500", "3.0500", "3.0500", "4.0500", "4.0500", "0.000"};
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(aiq_page().text(aiq_out_max_ids[i]), want[i]) << "CH" << i + 1;
}

TEST_F(ReferenceRows, ShortOrMissingAnswersFillOnlyWhatTheyCarry)
{
    // The count byte says 3: CH04-CH08 keep their texts.
    set_samples(3);
    aim(MON_ID_C_ADDRESS, MON_ID_C_PORT);
    for (int id : aiq_out_min_ids)
        aiq_page().set_text(id, "keep");
    press(dlg(), MON_ID_C_GET_MIN);
    EXPECT_EQ(drv().text(MON_ID_C_STATUS), "GetOK");
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[2]), "3.0500");
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[3]), "keep");

    // A count byte of 32 over two values: only the two values it carries.
    ref_->set_reply(sim::mon::GET_SAMPLES,
                    sim::mon_payload(sim::mon::RSP_SAMPLES, {0, 32, 0, 0x01, 0x86, 0xA0, 0, 0x03, 0x0D, 0x40}));
    for (int id : aiq_out_min_ids)
        aiq_page().set_text(id, "keep");
    press(dlg(), MON_ID_C_GET_MIN);
    EXPECT_EQ(drv().text(MON_ID_C_STATUS), "GetOK");
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[0]), "1.0000");
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[1]), "2.0000");
    for (size_t k = 2; k < aiq_out_min_ids.size(); ++k)
        EXPECT_EQ(aiq_page().text(aiq_out_min_ids[k]), "keep") << k;

    // A silent device: "GetFailed" and nothing changes.
    ref_->clear_reply(sim::mon::GET_SAMPLES);
    ref_->edit([](sim::mon_state&, sim::mon_faults& f) { f.silent = true; });
    press(dlg(), MON_ID_C_GET_MIN);
    EXPECT_EQ(drv().text(MON_ID_C_STATUS), "GetFailed");
    EXPECT_EQ(aiq_page().text(aiq_out_min_ids[3]), "keep");
}

// The window does not wait on a reference device: the button's handler has
// returned before a silent device's wait is over, and the row says so later.
TEST_F(ReferenceRows, TheWindowGoesOnWhileTheReferenceDeviceIsSilent)
{
    ref_->edit([](sim::mon_state&, sim::mon_faults& f) { f.silent = true; });
    session().conn.timeouts.chunk_ms = 4000; // long enough for both presses on a loaded machine
    session().conn.timeouts.sample_wait_total_ms = 4000;
    aim(MON_ID_C_ADDRESS, MON_ID_C_PORT);
    aim(MON_ID_D_ADDRESS, MON_ID_D_PORT);
    ASSERT_TRUE(dlg().send_command(MON_ID_C_GET_MIN));
    EXPECT_NE(drv().text(MON_ID_C_STATUS), "GetFailed");
    EXPECT_TRUE(aiq_page().reference_running());
    // A second press while the first exchange runs starts nothing.
    ASSERT_TRUE(dlg().send_command(MON_ID_D_GET_MIN));
    ASSERT_TRUE(pump_until([this] { return !aiq_page().reference_running(); }));
    drv().pump();
    EXPECT_EQ(drv().text(MON_ID_C_STATUS), "GetFailed");
    EXPECT_EQ(ref_rec_.conn_count(), 1u);
}

} // namespace
} // namespace montest
