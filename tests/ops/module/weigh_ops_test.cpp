// The weighing requests without a window, against the simulated module on
// a loopback address of the test's own: the exact bytes the module receives,
// the status texts in the order a window shows them, the value a read gives,
// and the failures.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ops/module/weigh_ops.h"
#include "tests/sim/sim_weigh_module.h"

namespace {

using namespace std::chrono_literals;
using texts = std::vector<std::string>;

// Joins the current test's suite and test name with a dot, for module_.start.
std::string test_name()
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// rec_ is declared before module_ because module_ is built with rec_. The recorder therefore
// exists first and outlives the module, which SetUp starts and TearDown stops.
class WeighOps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(module_.start(test_name())); }
    void TearDown() override { module_.stop(); }

    // Copies module_opts_ into the call when call() runs, so a test that changes the reply
    // time-out must change it before building the call.
    weigh_call call(weigh_action a, int ch, std::optional<int32_t> value = {})
    {
        weigh_call c;
        c.action = a;
        c.target = module_.address();
        c.ch = ch;
        c.value = value;
        c.module = module_opts_;
        return c;
    }
    // The one connection a request made, once the module saw it close.
    sim::conn_record last_conn(size_t before)
    {
        // Waits up to 3 s for exactly one new connection since before, and for that connection to
        // close. If none appeared, it returns an empty record after the expectation fails.
        EXPECT_TRUE(rec_.wait_for([&](const auto& conns) { return conns.size() == before + 1 && conns.back().closed; },
                                  3s));
        return rec_.conn_count() > before ? rec_.conn(static_cast<int>(before)) : sim::conn_record{};
    }

    sim::recorder rec_;
    sim::weigh_module module_{rec_};
    module_client_options module_opts_; // the page's reply time-out unless a test shortens it
};

TEST_F(WeighOps, EachRequestSendsItsBytesAndReportsItsText)
{
    // The read cases check these values. zero[2] = 11 is read on channel 3. range[2] = 0xFFFFFFFF
    // shows as -1 and weight[7] = 0x80000000 as -2147483648, so these are shown as signed 32-bit
    // values. steady_value[6] = 0xFFFF shows as 65535. Channel 4 reads sample[3] = 40, while
    // channel 5 reads 0 because it lies past sample_count 4.
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) {
        ch.zero[2] = 11, ch.range[2] = 0xFFFFFFFFu, ch.weight[7] = 0x80000000u, ch.steady_value[6] = 0xFFFF;
        ch.sample = {10, 20, 30, 40, 50, 60, 70, 80};
        ch.sample_count = 4;
        ch.steady_flag[1] = 1;
        return 0;
    });
    // raw has an explicit length because it contains 0x00 bytes. Worked example: set_zero on
    // channel 2 with 8260989 = 0x007E0D7D sends index 01 and then 00 7E 0D 7D. On the wire, 0x7E
    // is escaped as 7D 01 and 0x7D as 7D 00. read_zero and read_range send the same request and
    // differ only in the field shown.
    const struct {
        weigh_action action;
        int ch;
        std::optional<int32_t> value;
        std::string raw; // every byte on the wire
        std::optional<long> shown;
        const char* status;
    } cases[] = {
        {weigh_action::set_range, 1, 70000, std::string("\x7E\x2B\x06\x00\x01\x00\x01\x11\x70\x7F", 10), {},
         "**** 设置成功 ****"},
        {weigh_action::set_zero, 2, 8260989, std::string("\x7E\x29\x06\x01\x01\x00\x7D\x01\x0D\x7D\x00\x7F", 12), {},
         "**** 设置成功 ****"},
        {weigh_action::set_tare, 4, 5, std::string("\x7E\x34\x03\x03\x01\x01\x7F", 7), {}, "**** 设置成功 ****"},
        {weigh_action::set_steady_value, 3, 70000, std::string("\x7E\x35\x04\x02\x01\x11\x70\x7F", 8), {},
         "**** 设置成功 ****"},
        {weigh_action::read_zero, 3, {}, std::string("\x7E\x2C\x02\x02\x01\x7F", 6), 11, "**** 获取成功 ****"},
        {weigh_action::read_range, 3, {}, std::string("\x7E\x2C\x02\x02\x01\x7F", 6), -1, "**** 获取成功 ****"},
        {weigh_action::read_steady_value, 7, {}, std::string("\x7E\x3C\x04\x06\x01\x00\x00\x7F", 8), 65535,
         "**** 获取成功 ****"},
        {weigh_action::read_weight, 8, {}, std::string("\x7E\x2E\x02\x00\x08\x7F", 6), -2147483648L,
         "**** 获取成功 ****"},
        {weigh_action::read_sample, 4, {}, std::string("\x7E\x2D\x02\x00\x08\x7F", 6), 40, "**** 获取成功 ****"},
        {weigh_action::read_sample, 5, {}, std::string("\x7E\x2D\x02\x00\x08\x7F", 6), 0, "**** 获取成功 ****"},
        {weigh_action::read_steady_state, 2, {}, std::string("\x7E\x36\x02\x00\x08\x7F", 6), 1, "**** 获取成功 ****"},
    };
    // Counting connections before each request lets last_conn pick out the connection of this
    // request alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.action) << " channel " << c.ch);
        const size_t before = rec_.conn_count();
        const weigh_result r = weigh_run(call(c.action, c.ch, c.value));
        EXPECT_TRUE(r.ok);
        EXPECT_EQ(r.texts, texts{c.status});
        EXPECT_EQ(r.value, c.shown);
        const sim::conn_record conn = last_conn(before);
        EXPECT_EQ(std::string(conn.raw.begin(), conn.raw.end()), c.raw);
    }
    // The sets landed at index channel - 1. range keeps 70000 whole, while steady_value keeps only
    // 0x1170, the low 16 bits that were sent.
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) {
        EXPECT_EQ(ch.range[0], 70000u);
        EXPECT_EQ(ch.zero[1], 0x007E0D7Du);
        EXPECT_EQ(ch.tare[3], 1);
        EXPECT_EQ(ch.steady_value[2], 0x1170);
        return 0;
    });
}

// Each failure case checks the exact list of status texts and whether anything reached the module.
TEST_F(WeighOps, FailuresCarryTheTextsOfTheirFlow)
{
    // Reads of all channels connect before they look at the channel.
    weigh_call bad_channel = call(weigh_action::read_weight, 0);
    // The forced channel failure comes after the connect: a connection is recorded, but no frame
    // is sent on it.
    bad_channel.channel_failure = WEIGH_INDEX_MAX_FAILED;
    size_t before = rec_.conn_count();
    weigh_result r = weigh_run(bad_channel);
    EXPECT_EQ(r.texts, texts{"Get Indx max Failed"});
    EXPECT_TRUE(last_conn(before).frames.empty());

    // A set without a number connects, then fails, sending nothing.
    before = rec_.conn_count();
    // With no value, set_full still connects, but it reports the set failure before sending any
    // frame.
    r = weigh_run(call(weigh_action::set_full, 1, std::nullopt));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.texts, texts{"Set data Failed"});
    EXPECT_TRUE(last_conn(before).frames.empty());

    // A channel outside 1..8 for a request that reads it first: no connection.
    before = rec_.conn_count();
    // The channel is checked before connecting, so channel 9 fails with the index text alone.
    EXPECT_EQ(weigh_run(call(weigh_action::read_zero, 9)).texts, texts{"Get Indx max Failed"});
    // Gives any stray connection time to be recorded before the count is compared.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rec_.conn_count(), before);

    // No device, and a refused connection.
    EXPECT_EQ(weigh_no_device(weigh_action::read_full).texts,
              (texts{"Please Select the Device for operate", "Get data connect Failed"}));
    EXPECT_EQ(weigh_no_device(weigh_action::set_full).texts, texts{"Please Select the Device for operate"});
    // With the module stopped, connects are refused. Both requests below must report that within 1
    // s in total.
    module_.stop();
    const auto t0 = std::chrono::steady_clock::now();
    // A read_full adds its own connect-failure text after the general one, while read_steady_value
    // reports only the first.
    EXPECT_EQ(weigh_run(call(weigh_action::read_full, 1)).texts, (texts{"Connect Failed", "Get data connect Failed"}));
    EXPECT_EQ(weigh_run(call(weigh_action::read_steady_value, 1)).texts, texts{"Connect Failed"});
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

// The module adds fault-driven foreign frames or truncated answers ahead of or in place of the
// real answer, and each case checks what is shown and the single status text.
TEST_F(WeighOps, ForeignFramesAndShortOrMissingAnswers)
{
    // Channel 1 reads weight[0].
    module_.edit([](sim::weigh_channels& ch, sim::weigh_faults&) { return ch.weight[0] = 77; });
    const struct {
        const char* what;
        int foreign;
        std::optional<size_t> cut;
        weigh_action action;
        std::optional<long> shown;
        const char* status;
    } cases[] = {
        {"50 foreign frames are skipped", 50, {}, weigh_action::read_weight, 77, "**** 获取成功 ****"},
        {"the 51st fails the wait", 51, {}, weigh_action::read_weight, {}, "Set data recv ACK Failed"},
        {"a calibration answer without its field", 0, 7, weigh_action::read_zero, {}, "Get data recv Failed"},
        {"a steady value without its u16", 0, 5, weigh_action::read_steady_value, {}, "Get data recv ACK Failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both fault fields are set on every pass, so one case's faults never carry into the next.
        module_.edit([&](sim::weigh_channels&, sim::weigh_faults& f) {
            f.foreign_frames = c.foreign;
            f.cut_answer_to = c.cut;
            return 0;
        });
        const weigh_result r = weigh_run(call(c.action, 1));
        EXPECT_EQ(r.value, c.shown);
        EXPECT_EQ(r.texts, texts{c.status});
    }
}

// A silent module must end the read at the 300 ms reply time-out, well before 2 s.
TEST_F(WeighOps, SilentModuleEndsAtTheReplyTimeoutOrWhenStopped)
{
    module_.edit([](sim::weigh_channels&, sim::weigh_faults& f) { return f.silent = true; });
    module_opts_.reply_timeout_ms = 300;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(weigh_run(call(weigh_action::read_full, 1)).texts, texts{"Get data recv Failed"});
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, 250ms);
    EXPECT_LT(took, 2s);

    // Another thread stops the waiting request: it ends at once and the
    // connection is closed.
    module_opts_.reply_timeout_ms = 60000;
    module_call_stop stop;
    const size_t before = rec_.conn_count();
    weigh_result r;
    std::thread worker([&] { r = weigh_run(call(weigh_action::read_weight, 1), &stop); });
    // Waits until the request frame has arrived, so the stop lands while the request is waiting
    // for its reply.
    ASSERT_TRUE(rec_.wait_for([&](const auto& conns) { return conns.size() > before && !conns.back().frames.empty(); },
                              3s));
    t0 = std::chrono::steady_clock::now();
    stop.stop();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    EXPECT_FALSE(r.ok);
    // The stopped request's connection has been closed.
    EXPECT_TRUE(last_conn(before).closed);
    // Stopped before it connects: nothing is sent, nothing shown.
    EXPECT_TRUE(weigh_run(call(weigh_action::read_weight, 1), &stop).texts.empty());
}

} // namespace
