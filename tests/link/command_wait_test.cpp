// Waiting for a reply while the device sends everything else it may send.
#include "tests/link/link_sim_fixture.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "link/command_link.h"
#include "link/link_payload.h"
#include "link/proto_requests.h"
#include "tests/test_support.h"

namespace linktest {
namespace {

using testsupport::read_file;

// A frame too long for the tool's 16384-byte frame buffer whose tail, taken
// on its own, would read as the awaited version reply.
bytes overlong_with_fake_tail()
{
    // The filler alone fills LINK_RX_FRAME_BUF, so the appended version reply lies wholly past the
    // buffer's end. The version text checked below must be the device's own, never the FAKE
    // carried in this tail.
    bytes p(LINK_RX_FRAME_BUF, 'A');
    bytes tail = sim::payload(LINK_RSP_READ_VERSION, std::string_view("FAKE"));
    p.insert(p.end(), tail.begin(), tail.end());
    return p;
}

// Indexes the names array by the enum's integer value, so the array must list the three modes in
// the enum's own order. The chosen name becomes each instantiated run's suffix.
std::string segmenting_name(const testing::TestParamInfo<sim::segmenting>& i)
{
    static const char* const names[] = {"whole", "byte_by_byte", "split_after_escape"};
    return names[static_cast<int>(i.param)];
}

// The fixture is parameterised by how the simulated port cuts the device's bytes into reads, and
// each test body runs once for each segmenting value.
class mixed_traffic : public link_sim_test, public testing::WithParamInterface<sim::segmenting> {};

TEST_P(mixed_traffic, awaited_reply_comes_through_and_pushes_are_acked)
{
    // Content with every stuffed byte value, so escapes cross segments.
    const bytes pushed = {'l', 0x7D, 'o', 0x7E, 'g', 0x7F, 0x00, 0x7D, 0x7D, '!'};
    // The fault hangs on the read-version command. Its `before` steps are unrelated traffic and a
    // file push that the wait has to get past, and `after` is one more frame that goes out behind
    // the reply.
    sim::fault f;
    f.on_code = LINK_CMD_READ_VERSION;
    f.seg = GetParam();
    f.before = {
        {sim::step::frame, sim::payload(LINK_RSP_READ_CONFIG, bytes{0x7D, 0x7E, 0x7F, 'x'}), {}}, // another reply
        {sim::step::frame, bytes{0x0D}, {}},                                                   // 1-3 byte payloads
        {sim::step::frame, bytes{0x0D, 0x80}, {}},
        {sim::step::frame, bytes{0x0D, 0x80, 0x00}, {}},
        {sim::step::frame, bytes{}, {}},                                                       // empty frame
        {sim::step::frame, sim::payload(LINK_CMD_RESTART), {}},                                // ignored code
        {sim::step::frame, overlong_with_fake_tail(), {}},
        {sim::step::push, {}, sim::push_spec{"logs/mixed.txt", {}, {}, pushed, 4088, true}},
    };
    // This frame tests that wait_reply keeps any bytes it read past the awaited reply, so a later
    // wait can still find them.
    f.after = {sim::payload(LINK_RSP_DEBUG_TEXT, std::string_view("behind"))};
    port_.faults().add(f);
    // Gives the device a version text that cannot be mistaken for the FAKE tail of the overlong
    // frame.
    dev_.edit([](sim::device_state& s) { s.version = "V2.5 build 7"; });

    auto conn = connect();
    ASSERT_TRUE(conn);
    const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
    ASSERT_GT(conn->send_frame(cmd.data(), cmd.size(), &running_), 0);
    uint8_t buf[LINK_CAP_VERSION];
    size_t len = 0;
    // Returns 1 once a LINK_RSP_READ_VERSION frame arrives within 3000 ms, copying its payload
    // into buf and its size into len. Along the way it must skip every other frame and acknowledge
    // the push.
    ASSERT_EQ(conn->wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &len, 3000, &running_), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "V2.5 build 7");

    // The frame that came in the same segment as the reply is still there.
    ASSERT_EQ(conn->wait_reply(LINK_RSP_DEBUG_TEXT, buf, sizeof buf, &len, 500, &running_), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), len), "behind");
    // The connection is released before received() is read, so the record below holds everything
    // the tool sent.
    conn.reset();

    // The pushed bytes, escape values included, must land unchanged under root_ at the path the
    // push named.
    EXPECT_EQ(read_file(root_ / "logs" / "mixed.txt"), std::string(pushed.begin(), pushed.end()));
    sim::conn_record r = received();
    // One acknowledgement for each of the push's three stages, each built with 1, in that order.
    const std::vector<bytes> acks = {ack(LINK_RSP_FILE_START, 1), ack(LINK_RSP_FILE_DATA, 1), ack(LINK_RSP_FILE_END, 1)};
    EXPECT_EQ(r.acks, acks);
    // Exactly: the command, then the three raw acks, nothing else.
    EXPECT_EQ(r.raw, sim::concat({frame(LINK_CMD_READ_VERSION), acks[0], acks[1], acks[2]}));
}

// Runs the mixed-traffic test under all three segmenting modes.
INSTANTIATE_TEST_SUITE_P(segments, mixed_traffic,
                         testing::Values(sim::segmenting::whole, sim::segmenting::byte_by_byte,
                                         sim::segmenting::split_after_escape),
                         segmenting_name);

using command_wait = link_sim_test;

// Each row ends the wait a different way: the device stays silent, the device closes, or the
// running flag is already cleared. The wait must return -1 quickly, with len reset.
TEST_F(command_wait, silence_close_and_stop_end_the_wait)
{
    struct row {
        const char* what;
        bool silence, close, stop;
    };
    for (const row& c : {row{"silence", true, false, false}, row{"early close", false, true, false},
                         row{"stop", true, false, true}}) {
        SCOPED_TRACE(c.what);
        sim::fault f;
        f.on_code = LINK_CMD_READ_VERSION;
        f.silence = c.silence;
        f.close = c.close;
        port_.faults().add(f);
        auto conn = connect();
        ASSERT_TRUE(conn);
        // The stop row passes a flag that is already 0, while send_frame still uses running_. The
        // command therefore goes out, but the wait must end at once even though the device is also
        // silent.
        link_running run{c.stop ? 0 : 1};
        const bytes cmd = sim::payload(LINK_CMD_READ_VERSION);
        ASSERT_GT(conn->send_frame(cmd.data(), cmd.size(), &running_), 0);
        uint8_t buf[64];
        // len starts at 99 so the check below proves that a failed wait writes 0 instead of
        // leaving len untouched.
        size_t len = 99;
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(conn->wait_reply(LINK_RSP_READ_VERSION, buf, sizeof buf, &len, 300, &run), -1);
        // With a 300 ms timeout, the 2-second bound catches a wait that overlooks the timeout, the
        // close or the stop flag.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
        EXPECT_EQ(len, 0u);
    }
}

TEST_F(command_wait, replies_too_short_to_judge_are_failures)
{
    // An empty reply has no byte 0: reading it as "byte 0" would give the
    // zero of a cleared buffer (or an older reply's byte).
    struct row {
        const char* what;
        uint32_t code;
        int (*call)(link_conn&, const link_running*);
    };
    static const uint8_t field[LINK_PASSWORD_FIELD] = {'p', 'w'};
    static const uint8_t change[PASSWORD_CHANGE_DATA_SIZE] = {};
    // Each row pairs a command code with the proto_ call that sends it and judges the reply.
    // Lambdas without captures convert to the row's function pointer.
    const row rows[] = {
        {"query login", LINK_CMD_QUERY_LOGIN, [](link_conn& c, const link_running* r) { return proto_query_login(c, r); }},
        {"login", LINK_CMD_LOGIN, [](link_conn& c, const link_running* r) { return proto_send_password(c, r, field); }},
        {"change password", LINK_CMD_CHANGE_PASSWORD,
         [](link_conn& c, const link_running* r) { return proto_change_password(c, r, change); }},
        {"restart", LINK_CMD_RESTART, [](link_conn& c, const link_running* r) { return proto_restart(c, r); }},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.what);
        sim::fault f;
        f.on_code = c.code;
        // Another reply whose byte 0 is 1 first, then the empty awaited one.
        f.before = {{sim::step::frame, sim::payload(LINK_RSP_READ_CONFIG, bytes{1}), {}}};
        // The awaited reply's payload is empty, so every call has no status byte to read and must
        // return -1.
        f.reply = bytes{};
        port_.faults().add(f);
        auto conn = connect();
        ASSERT_TRUE(conn);
        EXPECT_EQ(c.call(*conn, &running_), -1);
    }
}

TEST_F(command_wait, device_info_takes_only_its_own_reply_zero_filled)
{
    sim::fault f;
    f.on_code = LINK_CMD_DEVICE_INFO;
    // A 200-byte version reply arrives first, and proto_get_device_info must pass over it rather
    // than copy it as device info.
    f.before = {{sim::step::frame, sim::payload(LINK_RSP_READ_VERSION, bytes(200, 'V')), {}}};
    f.reply = bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    port_.faults().add(f);
    auto conn = connect();
    ASSERT_TRUE(conn);
    uint8_t info[DEVICE_INFO_SIZE];
    // The 0xEE fill shows that each byte after the reply's 10 is cleared to zero, not left as it
    // was.
    std::memset(info, 0xEE, sizeof info);
    ASSERT_EQ(proto_get_device_info(*conn, &running_, info), 1);
    bytes want(DEVICE_INFO_SIZE, 0);
    for (int i = 0; i < 10; ++i)
        want[i] = static_cast<uint8_t>(i + 1);
    EXPECT_EQ(bytes(info, info + sizeof info), want);

    // The whole 79 bytes from the device's own reply.
    ASSERT_EQ(proto_get_device_info(*conn, &running_, info), 1);
    EXPECT_EQ(bytes(info, info + sizeof info), dev_.snapshot().info);
    conn.reset();
    // Exactly one command frame went out per call, so skipping the version reply did not cause a
    // resend.
    EXPECT_EQ(received().raw, sim::concat({frame(LINK_CMD_DEVICE_INFO), frame(LINK_CMD_DEVICE_INFO)}));
}

TEST_F(command_wait, text_commands_are_refused_whole_when_too_long)
{
    struct row {
        const char* what;
        size_t len;
        int want;
    };
    auto conn = connect();
    ASSERT_TRUE(conn);
    // 506 bytes is the longest run line accepted; 507 gets -1. For debug text the limits are 511
    // and 512. A refused text must send nothing at all, not a cut-down frame.
    for (const row& c : {row{"run line 506", 506, 1}, row{"run line 507", 507, -1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proto_run_line(*conn, &running_, std::string(c.len, 'r')), c.want);
    }
    for (const row& c : {row{"debug 511", 511, 1}, row{"debug 512", 512, -1}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(proto_send_debug(*conn, &running_, std::string(c.len, 'd')), c.want);
    }
    conn.reset();
    // Only the two that fit went out, whole.
    EXPECT_EQ(received().raw, sim::concat({frame(LINK_CMD_RUN_LINE, std::string(506, 'r')),
                                           frame(LINK_CMD_DEBUG, std::string(511, 'd'))}));
    // The device recorded only the two accepted texts, each at its full length.
    auto st = dev_.snapshot();
    EXPECT_EQ(st.run_lines, std::vector<std::string>{std::string(506, 'r')});
    EXPECT_EQ(st.debug_texts, std::vector<std::string>{std::string(511, 'd')});
}

} // namespace
} // namespace linktest
