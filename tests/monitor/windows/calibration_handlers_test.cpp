// The calibration buttons of the analog page against the simulated module:
// the requests it receives, their order around the pauses, and what the
// status line shows when a calibration is refused or cannot be sent.
#include "tests/monitor/page_fixture.h"

#include "monitor/conn/monitor_conn.h"
#include "monitor/session/monitor_session.h"
#include "platform/net/sock_listen.h"

namespace montest {
namespace {

using sim::bytes;

// Adds to page_test two helpers: one fills the calibration reading edits, and one breaks sending
// on the module connection while replies can still arrive.
class CalibrationButtons : public page_test {
protected:
    // Writes `lo` into all 32 MIN edits and `hi` into all 32 MAX edits, so every channel gets the
    // same pair of readings; a test that needs one channel to differ overwrites that edit
    // afterwards.
    void readings(const std::array<int, 32>& min_ids, const std::array<int, 32>& max_ids, const char* lo,
                  const char* hi)
    {
        for (size_t c = 0; c < 32; ++c) {
            aiq_page().set_text(min_ids[c], lo);
            aiq_page().set_text(max_ids[c], hi);
        }
    }
    // Later sends on the module connection fail; receiving goes on.
    void break_sends() { sock_shutdown_send(session().conn.sock.load()); }
};

// Type 35 with slot code 3 yields one request with a 4-byte header and six gain/offset pairs;
// because it is a single request, the sleeper records no pause.
TEST_F(CalibrationButtons, WorkedExampleReachesTheModule)
{
    ASSERT_TRUE(connect_as(0, 35, {3, 0, 0, 0, 0, 0, 0, 0}));
    readings(aiq_min_ids, aiq_max_ids, "2.0", "10.0");
    const bytes got = press_for_one(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    EXPECT_EQ(head(got, 4), (bytes{0x17, 0x32, 0x00, 0x0C}));
    const auto pairs = pairs_after(got, 4);
    ASSERT_EQ(pairs.size(), 6u);
    EXPECT_EQ(pairs[0].gain, 99987);
    EXPECT_EQ(pairs[0].offset, 25);
    EXPECT_TRUE(pauses_.empty());
}

// Type 134 with these slot codes splits the row into two requests whose headers differ only in the
// third byte, 0 then 16.
TEST_F(CalibrationButtons, TwoRequestRowsPauseBetweenTheirRequests)
{
    ASSERT_TRUE(connect_as(0, 134, {1, 0, 2, 0, 3, 0, 1, 0}));
    readings(aiq_min_ids, aiq_max_ids, "0", "1");
    mark();
    press(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    const auto got = wait_since_mark(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(head(got[0], 4), (bytes{23, 130, 0, 32}));
    EXPECT_EQ(head(got[1], 4), (bytes{23, 130, 16, 32}));
    // One pause of 2 s, begun after the first request and before the second.
    ASSERT_EQ(pauses_.size(), 1u);
    EXPECT_EQ(pauses_[0].ms, 2000);
    EXPECT_EQ(pauses_[0].requests_before, 1u);
}

// send_command runs the handler directly, without pumping events, so the window still counts the
// module as connected when the first send fails.
TEST_F(CalibrationButtons, SecondRequestNotSentWhenTheFirstFailed)
{
    ASSERT_TRUE(connect_as(1, 27, {1, 0, 0, 0, 0, 0, 0, 0}));
    readings(aiq_min_ids, aiq_max_ids, "0", "1");
    mark();
    break_sends();
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_TWO_POINT_INPUT));
    EXPECT_TRUE(pauses_.empty());
    // Pumping for 50 ms gives any request that did go out time to reach the simulated module
    // before the test asserts that none arrived.
    drv().pump(50);
    EXPECT_TRUE(since_mark().empty());
}

// On an expansion module the header grows to six bytes. Gains are fixed-point with 100000 standing
// for 1: 7.999 / 2 = 3.9995 is sent as 399950.
TEST_F(CalibrationButtons, ExpansionType82OnM3)
{
    ASSERT_TRUE(connect_as(3, 82));
    readings(aiq_min_ids, aiq_max_ids, "0", "2");
    const bytes got = press_for_one(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    EXPECT_EQ(head(got, 6), (bytes{33, 68, 2, 1, 0, 16}));
    const auto pairs = pairs_after(got, 6);
    ASSERT_EQ(pairs.size(), 8u);
    EXPECT_EQ(pairs[0].gain, 399950); // 7.999 / 2
    EXPECT_EQ(pairs[1].gain, 900000); // 18 / 2
}

// The refusal names the channel by its 1-based number, so index 4 shows as CH05. Replacing the
// equal MAX with a text that is not a number makes that channel neutral (gain 100000, offset 0)
// instead of refused.
TEST_F(CalibrationButtons, EqualReadingsAreRefusedAndTextsThatAreNotNumbersAreNeutral)
{
    ASSERT_TRUE(connect_as(0, 28));
    readings(aiq_min_ids, aiq_max_ids, "1", "3");
    aiq_page().set_text(aiq_max_ids[4], "1");
    mark();
    press(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    EXPECT_EQ(status(), "CH05 MIN = MAX: calibration refused");
    EXPECT_TRUE(nothing_since_mark());

    aiq_page().set_text(aiq_max_ids[4], "abc");
    const auto pairs = pairs_after(press_for_one(aiq_page(), AIQ_ID_TWO_POINT_INPUT), 4);
    ASSERT_EQ(pairs.size(), 8u);
    EXPECT_EQ(pairs[4].gain, 100000);
    EXPECT_EQ(pairs[4].offset, 0);
    EXPECT_EQ(pairs[3].gain, 100000); // 2 / (3 - 1)
    EXPECT_EQ(pairs[3].offset, 0);    // 1 - 1 / 1
}

// With no connection, the handlers choose the refusal text from session().module_type, which the
// test sets directly.
TEST_F(CalibrationButtons, OutputCalibrationAndItsRefusals)
{
    // Not connected: the text names the family of the main type.
    struct refusal {
        uint8_t type;
        const char* text;
    };
    for (const refusal& r : {refusal{27, "Connect to RK7300 First"}, refusal{37, "Connect to RK8600 First"}}) {
        session().module_type = r.type;
        press(aiq_page(), AIQ_ID_TWO_POINT_OUTPUT);
        EXPECT_EQ(status(), r.text);
    }
    press(aiq_page(), AIQ_ID_OUTPUT_CAL_RESET);
    EXPECT_EQ(row_a_status(), "Out connect Failed");
    press(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    EXPECT_EQ(status(), "Connect to RK73XX/RK86XX First");

    // Type 37 with code 3 in the second slot sends only two pairs; the readings 0 and 4 produce
    // gain 200000 and offset -100000.
    ASSERT_TRUE(connect_as(0, 37, {0, 3, 0, 0, 0, 0, 0, 0}));
    readings(aiq_out_min_ids, aiq_out_max_ids, "0", "4");
    const bytes got = press_for_one(aiq_page(), AIQ_ID_TWO_POINT_OUTPUT);
    EXPECT_EQ(head(got, 4), (bytes{22, 18, 0, 4}));
    const auto pairs = pairs_after(got, 4);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].gain, 200000);  // R = 3: 8 / 4
    EXPECT_EQ(pairs[0].offset, -100000); // 0 - 2 / 2
    EXPECT_EQ(status(), "AQ set OK");

    aiq_page().set_text(aiq_out_min_ids[1], "4");
    mark();
    press(aiq_page(), AIQ_ID_TWO_POINT_OUTPUT);
    EXPECT_EQ(status(), "CH02 MIN = MAX: calibration refused");
    EXPECT_TRUE(nothing_since_mark());

    // MAX - MIN so small that the gain is beyond the 64-bit cut.
    aiq_page().set_text(aiq_out_min_ids[1], "0");
    // The refusal happens before anything is sent, so the status shows the failure and the module
    // receives nothing.
    aiq_page().set_text(aiq_out_max_ids[1], "1e-300");
    mark();
    press(aiq_page(), AIQ_ID_TWO_POINT_OUTPUT);
    EXPECT_EQ(status(), "AQ set Failed");
    EXPECT_TRUE(nothing_since_mark());
}

// Type 11 has no calibration row, so both buttons return silently: the status text planted just
// before stays unchanged and no request goes out.
TEST_F(CalibrationButtons, TypesWithoutARowDoNothing)
{
    ASSERT_TRUE(connect_as(0, 11));
    drv().target().set_text(MON_ID_STATUS, "before");
    mark();
    press(aiq_page(), AIQ_ID_TWO_POINT_INPUT);
    press(aiq_page(), AIQ_ID_TWO_POINT_OUTPUT);
    EXPECT_EQ(status(), "before");
    EXPECT_TRUE(nothing_since_mark());
}

// Before connecting, both the ADC reset and the amplifier buttons give the RK8600 refusal. On type
// 68 the ADC reset sends two requests of 16 neutral pairs each, separated by a 1000 ms pause.
TEST_F(CalibrationButtons, Resets)
{
    press(aiq_page(), AIQ_ID_ADC_RESET);
    EXPECT_EQ(status(), "Connect to RK8600 First");
    press(aiq_page(), AIQ_ID_AMPLIFIER);
    EXPECT_EQ(status(), "Connect to RK8600 First");

    ASSERT_TRUE(connect_as(0, 68));
    mark();
    press(aiq_page(), AIQ_ID_ADC_RESET);
    const auto got = wait_since_mark(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(head(got[0], 4), (bytes{23, 130, 0, 32}));
    EXPECT_EQ(head(got[1], 4), (bytes{23, 130, 16, 32}));
    EXPECT_EQ(pairs_after(got[1], 4).size(), 16u);
    for (const wire_pair& p : pairs_after(got[1], 4)) {
        EXPECT_EQ(p.gain, 100000);
        EXPECT_EQ(p.offset, 0);
    }
    ASSERT_EQ(pauses_.size(), 1u);
    EXPECT_EQ(pauses_[0].ms, 1000);
    EXPECT_EQ(pauses_[0].requests_before, 1u);
    EXPECT_EQ(status(), "ADC reset OK");

    // Press_for_one also checks that the output reset sends exactly one request.
    EXPECT_EQ(head(press_for_one(aiq_page(), AIQ_ID_OUTPUT_CAL_RESET), 4), (bytes{22, 130, 0, 32})); // 16 channels on type 68
    EXPECT_EQ(status(), "AQ reset OK");

    EXPECT_EQ(press_for_one(aiq_page(), AIQ_ID_AMPLIFIER), (bytes{49, 0}));
    EXPECT_EQ(status(), "Amplifier coefficient OK");

    // Sends that fail: the first half of the reset is reported and the
    // second is not tried. No events run in between, so the window has not
    // yet taken the module's going and the handlers still try to send.
    pauses_.clear();
    // Once sends fail, the ADC reset reports the failure of its first half and records no pause,
    // which shows the second request was never tried.
    break_sends();
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_ADC_RESET));
    EXPECT_EQ(status(), "ADC reset F1~16 failed");
    EXPECT_TRUE(pauses_.empty());
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_AMPLIFIER));
    EXPECT_EQ(status(), "Amplifier coefficient failed");
    ASSERT_TRUE(aiq_page().send_command(AIQ_ID_OUTPUT_CAL_RESET));
    EXPECT_EQ(status(), "AQ reset Failed");
}

// For an expansion module the amplifier request is 51 followed by three bytes, where the main
// module's request is 49, 0.
TEST_F(CalibrationButtons, AmplifierOfAnExpansionModule)
{
    ASSERT_TRUE(connect_as(2, 5));
    EXPECT_EQ(press_for_one(aiq_page(), AIQ_ID_AMPLIFIER), (bytes{51, 2, 1, 1}));
}

} // namespace
} // namespace montest
