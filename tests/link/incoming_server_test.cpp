// The incoming-device server against simulated devices that connect in on
// loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "link/command_link.h"
#include "link/incoming_server.h"
#include "link/proto_requests.h"
#include "link/pushed_files.h"
#include "link/remote_conn.h"
#include "link/search.h"
#include "link/search_view.h"
#include "platform/files/files.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/net/sock_listen.h"
#include "tests/link/fake_search_view.h"
#include "tests/link/server_rig.h"
#include "tests/sim/sim_address.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/system_support.h"
#include "tests/test_support.h"

namespace {

using namespace std::chrono_literals;
using namespace servertest;
using clock_type = std::chrono::steady_clock;

// Builds the frame a device sends to begin pushing a file: a little-endian 32-bit 1, the size in
// bytes, then the path in a 256-byte zero-filled field, all wrapped as a payload with code 8. For
// "logs/b.txt" and size 5 the data is 4 + 4 + 256 = 264 bytes.
sim::bytes start_payload(const std::string& path, uint32_t size)
{
    sim::bytes d;
    sim::put_le32(d, 1);
    sim::put_le32(d, size);
    sim::bytes field(256, 0);
    std::copy(path.begin(), path.end(), field.begin());
    d.insert(d.end(), field.begin(), field.end());
    return sim::payload(8, d);
}

// Builds the frame that carries file bytes: a little-endian 32-bit length, then the bytes
// themselves, under code 9. For "hello" that is 4 + 5 = 9 bytes of data.
sim::bytes data_payload(const std::string& content)
{
    sim::bytes d;
    sim::put_le32(d, static_cast<uint32_t>(content.size()));
    d.insert(d.end(), content.begin(), content.end());
    return sim::payload(9, d);
}


TEST(IncomingServer, DeviceConnectsInAndIsServedWithoutLogin)
{
    server_rig rig("server-basic");
    ASSERT_TRUE(rig.start());
    sim::device dev;
    dev.edit([](sim::device_state& st) { st.password = "secret"; }); // never asked on a kept connection
    set_info(dev, 1, 0x0A010203, "dev-in");
    sim::recorder rec;
    sim::connect_in_client client(dev, rec);
    ASSERT_TRUE(client.start(rig.server()));

    // The accepted device shows up as a row asynchronously, so the test waits on the view rather
    // than checking at once.
    ASSERT_TRUE(rig.rows_become(1));
    EXPECT_EQ(rig.view.rows[0], (std::vector<std::string>{"dev-in", "10.1.2.3", "C2:80:00:00:40:01", "Remote"}));
    // Until a command is run, the only thing the server has sent on the kept connection is its
    // info request.
    EXPECT_EQ(rec.conn(client.record_index()).raw, INFO_REQUEST_FRAME);

    std::optional<device_record> r = find_device_record(DEVICE_MODE_REMOTE, mac(1), rig.devices);
    ASSERT_TRUE(r && r->conn);
    EXPECT_TRUE(r->conn->identified());
    // The server keeps the identification bytes exactly as the device sent them.
    const sim::bytes sent = sim::connect_in_info(mac(1), 0x0A010203, "dev-in");
    EXPECT_EQ(sim::bytes(r->info.bytes.begin(), r->info.bytes.end()), sent);
    // Accepted connections carry time-outs.
    int receive_ms = -1, send_ms = -1;
    EXPECT_TRUE(testsupport::socket_timeouts_ms(r->conn->socket(), &receive_ms, &send_ms));
    EXPECT_EQ(receive_ms, rig.s.cfg.conn_timeout_ms);
    EXPECT_EQ(send_ms, rig.s.cfg.conn_timeout_ms);

    // A command on the kept connection goes out at once, no login query.
    link_running running{1};
    EXPECT_EQ(proto_run_line(*r->conn, &running, "echo hi"), 1);
    EXPECT_EQ(dev.snapshot().run_lines, std::vector<std::string>{"echo hi"});
    const auto frames = rec.conn(client.record_index()).frames;
    // frames[0] equals payload(21), and the raw bytes before the command equalled
    // INFO_REQUEST_FRAME, so code 21 is the info request sent on accept. The command adds just one
    // frame, with code 7, and no login exchange comes between them.
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], sim::payload(21));
    EXPECT_EQ(frames[1], sim::payload(7, std::string_view("echo hi")));
}

TEST(IncomingServer, ReconnectWithTheSameMacKeepsOneRecordAndRow)
{
    server_rig rig("server-again");
    ASSERT_TRUE(rig.start());
    sim::device first_dev, second_dev;
    set_info(first_dev, 2, 0x0A000002, "first");
    set_info(second_dev, 2, 0x0A000022, "second");
    sim::recorder rec;
    sim::connect_in_client first(first_dev, rec);
    ASSERT_TRUE(first.start(rig.server()));
    ASSERT_TRUE(rig.rows_become(1));

    sim::connect_in_client second(second_dev, rec);
    ASSERT_TRUE(second.start(rig.server()));
    // When the same MAC connects again, the server must close the first connection. wait_ended
    // gives it up to 3 s to do so.
    EXPECT_TRUE(first.wait_ended(3s)) << "the old connection was not closed";
    // The row is replaced in place, so the wait is for the name to change while the row count
    // stays at one.
    ASSERT_TRUE(rig.view.pump_until([&] { return rig.view.rows.size() == 1 && rig.view.rows[0][0] == "second"; }, 3s));
    EXPECT_EQ(rig.view.rows[0], (std::vector<std::string>{"second", "10.0.0.34", "C2:80:00:00:40:02", "Remote"}));
    EXPECT_EQ(rig.devices.size(), 1u);

    // The record now uses the new connection.
    std::optional<device_record> r = find_device_record(DEVICE_MODE_REMOTE, mac(2), rig.devices);
    ASSERT_TRUE(r && r->conn);
    link_running running{1};
    // A command on the found record reaches only the second device, and the second connection
    // stays open.
    EXPECT_EQ(proto_run_line(*r->conn, &running, "uptime"), 1);
    EXPECT_EQ(second_dev.snapshot().run_lines, std::vector<std::string>{"uptime"});
    EXPECT_TRUE(first_dev.snapshot().run_lines.empty());
    EXPECT_FALSE(second.ended());
}

TEST(IncomingServer, LocalAndRemoteOfOneDeviceGiveTwoRows)
{
    server_rig rig("server-two-rows");
    ASSERT_TRUE(rig.start());
    // A local record with the same MAC as the remote device below, added by hand and shown first.
    device_record local;
    local.info.set_mac(mac(3));
    local.info.set_name("seen-local");
    rig.devices.append(local);
    show_device_row(rig.view, local);

    sim::device dev;
    set_info(dev, 3, 0x0A000003, "seen-remote");
    sim::recorder rec;
    sim::connect_in_client client(dev, rec);
    ASSERT_TRUE(client.start(rig.server()));
    // Records are looked up by mode and MAC, as find_device_record's arguments show. So the remote
    // connection adds a second row instead of replacing the local one.
    ASSERT_TRUE(rig.rows_become(2));
    EXPECT_EQ(rig.view.rows[0][VIEW_COL_MODE], "Local");
    EXPECT_EQ(rig.view.rows[1][VIEW_COL_MODE], "Remote");
    EXPECT_EQ(rig.view.rows[1][VIEW_COL_NAME], "seen-remote");
    EXPECT_EQ(rig.devices.size(), 2u);
}

TEST(IncomingServer, SilentPeerIsDroppedAfterThreeSeconds)
{
    server_rig rig("server-silent");
    ASSERT_TRUE(rig.start());
    sim::device dev;
    set_info(dev, 4, 0x0A000004, "mute");
    sim::recorder rec;
    sim::connect_in_client mute(dev, rec);
    // The client never answers the info request, so the server never learns who it is.
    never_identifies(mute);
    const auto t0 = clock_type::now();
    ASSERT_TRUE(mute.start(rig.server()));
    ASSERT_TRUE(mute.wait_ended(6s));
    const auto took = clock_type::now() - t0;
    // The window from 2800 to 4500 ms brackets the three-second identification limit, with room
    // for scheduling delays.
    EXPECT_GE(took, 2800ms);
    EXPECT_LT(took, 4500ms);
    // Pumps the view briefly, so that any late row update would land before the test checks that
    // none was made.
    rig.view.pump_for(50ms);
    EXPECT_TRUE(rig.view.rows.empty());
    EXPECT_EQ(rig.devices.size(), 0u);

    // The server goes on accepting.
    sim::device ok_dev;
    // A device connecting after the drop shows that the listener survived it.
    set_info(ok_dev, 5, 0x0A000005, "ok");
    sim::connect_in_client ok(ok_dev, rec);
    ASSERT_TRUE(ok.start(rig.server()));
    EXPECT_TRUE(rig.rows_become(1));
}

// A peer that keeps talking without identifying itself does not extend
// its three seconds.
TEST(IncomingServer, ChattyPeerIsDroppedAfterThreeSecondsOverall)
{
    server_rig rig("server-chatty");
    ASSERT_TRUE(rig.start());
    // A raw socket instead of a simulated device, so nothing ever answers the server's info
    // request.
    int sock = tcp_connect(rig.server(), 3);
    ASSERT_GE(sock, 0);
    const auto t0 = clock_type::now();
    // Only steady traffic matters here: the frame is never an identification, so sending it must
    // not restart the limit.
    const sim::bytes chatter = sim::frame_encode(sim::payload(0x8016, std::string_view("still here")));
    bool eof = false;
    // Each round sends the chatter and then waits up to 200 ms for data. The 8 s cap bounds the
    // loop if the server never closes.
    while (!eof && clock_type::now() - t0 < 8s) {
        sock_send_now(sock, chatter.data(), chatter.size());
        if (sock_wait_readable(sock, 200) > 0) {
            char buf[256];
            const long n = sock_recv(sock, buf, sizeof buf);
            // Whatever the server sends, such as its info request, is read and thrown away; a recv
            // result of zero or less means the server closed the connection.
            eof = n <= 0;
        }
    }
    const auto took = clock_type::now() - t0;
    sock_release(sock);
    EXPECT_TRUE(eof);
    // Same window as for the silent peer: chatter every 200 ms or faster did not push the drop
    // past three seconds.
    EXPECT_GE(took, 2800ms);
    EXPECT_LT(took, 4500ms);
    EXPECT_EQ(rig.devices.size(), 0u);
}

TEST(IncomingServer, PortIsCheckedBeforeTheThreadStarts)
{
    // Empty, zero, above 65535, negative, non-numeric and trailing-garbage texts must all be
    // refused.
    const char* bad[] = {"", "0", "65536", "70000", "-1", "abc", "555x"};
    for (const char* text : bad) {
        // A fresh rig for each text, so statuses and buttons start empty every time.
        server_rig rig("server-port");
        rig.view.port_text = text;
        // The port text is rejected before any thread exists: -1, the network-error status, no
        // joinable thread, and the start button left untouched.
        EXPECT_EQ(on_server_start(rig.s), -1) << text;
        EXPECT_EQ(rig.view.statuses, std::vector<std::string>{"LAN 服务器网络错误"}) << text;
        EXPECT_FALSE(rig.s.server_ctx.thread.joinable()) << text;
        EXPECT_EQ(rig.view.start_button.has_value(), false) << text;
    }
    const struct {
        const char* text;
        uint16_t port;
    } good[] = {{"1", 1}, {"55555", 55555}, {" 65535 ", 65535}};
    for (const auto& g : good) {
        uint16_t p = 0;
        EXPECT_TRUE(parse_server_port(g.text, &p)) << g.text;
        EXPECT_EQ(p, g.port);
    }
}

TEST(IncomingServer, PortInUseReportsTheNetworkError)
{
    // A fixed port, so a listener opened first can take it.
    server_rig rig("server-in-use", 55556);
    const int taken = sim::listen_tcp_at(rig.server());
    ASSERT_GE(taken, 0);
    // Start returns 1 because the text is a valid port. The bind fails later on the server thread,
    // which reports the error and ends by itself.
    ASSERT_EQ(on_server_start(rig.s), 1);
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.has_status("LAN 服务器网络错误"); }, 2s));
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.s.server_ctx.state.load() == WORKER_ENDED; }, 2s));
    // Shown stopped without a click on Stop.
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.start_button.value_or(false); }, 1s));
    EXPECT_FALSE(rig.view.stop_button.value_or(false));
    // Stopping a thread that already ended leaves the buttons as the thread's end set them.
    on_server_stop(rig.s);
    EXPECT_TRUE(rig.view.start_button.value_or(false));
    EXPECT_FALSE(rig.view.stop_button.value_or(false));
    sock_release(taken);
}

TEST(IncomingServer, StopJoinsPromptly)
{
    server_rig rig("server-stop");
    ASSERT_TRUE(rig.start());
    EXPECT_FALSE(rig.view.start_button.value_or(false));
    EXPECT_TRUE(rig.view.stop_button.value_or(false));

    // One peer in the middle of its identification, to be cut short too.
    sim::device dev;
    sim::recorder rec;
    sim::connect_in_client mute(dev, rec);
    never_identifies(mute);
    ASSERT_TRUE(mute.start(rig.server()));
    // Waits until the server's first frame has reached the mute client, so the stop happens while
    // that peer's identification is still pending.
    ASSERT_TRUE(rec.wait_for([](const std::vector<sim::conn_record>& c) { return !c.empty() && !c[0].frames.empty(); },
                             2s));

    const auto t0 = clock_type::now();
    on_server_stop(rig.s);
    // Stop must cut the pending identification short rather than wait out its three seconds.
    EXPECT_LT(clock_type::now() - t0, 500ms);
    EXPECT_EQ(rig.s.server_ctx.state.load(), WORKER_ENDED);
    EXPECT_FALSE(rig.s.server_ctx.thread.joinable());
    EXPECT_TRUE(rig.view.start_button.value_or(false));
    EXPECT_TRUE(rig.view.port_edit.value_or(false));
    EXPECT_FALSE(rig.view.stop_button.value_or(false));
    // Stopping clears the status line to an empty text.
    EXPECT_EQ(rig.view.statuses.back(), "");
    EXPECT_TRUE(mute.wait_ended(2s));
    // A connect attempt fails once the listener is closed.
    EXPECT_LT(tcp_connect(rig.server(), 1), 0) << "still listening";

    // Stopping again, with the thread gone, returns at once.
    const auto t1 = clock_type::now();
    // With the thread already joined, server_stop has nothing to wait for.
    server_stop(rig.s);
    EXPECT_LT(clock_type::now() - t1, 50ms);
}

// Pushed files are served on the kept connection once the device has
// identified itself, and not before.
TEST(IncomingServer, PushesAreServedOnlyAfterIdentification)
{
    testsupport::temp_dir root;
    server_rig rig("server-push");
    rig.s.cfg.link.pushed_root = root.path();
    ASSERT_TRUE(rig.start());

    sim::device early_dev;
    set_info(early_dev, 6, 0x0A000006, "early");
    sim::recorder early_rec;
    sim::connect_in_client early(early_dev, early_rec);
    // The fault triggers on code 21, the info request. Steps placed before the answer make the
    // early device push a file before it has identified itself.
    sim::fault before;
    before.on_code = 21;
    before.before = {{sim::step::frame, start_payload("early.txt", 3), {}},
                     {sim::step::frame, data_payload("abc"), {}},
                     {sim::step::frame, sim::payload(10), {}}};
    early.faults().add(before);
    ASSERT_TRUE(early.start(rig.server()));
    ASSERT_TRUE(rig.rows_become(1));

    sim::device late_dev;
    set_info(late_dev, 7, 0x0A000007, "late");
    sim::recorder late_rec;
    sim::connect_in_client late(late_dev, late_rec);
    sim::fault after;
    after.on_code = 21;
    // The late device sends the same kind of push only after answering, so by then the server has
    // identified it.
    after.after = {start_payload("logs/b.txt", 5), data_payload("hello"), sim::payload(10)};
    late.faults().add(after);
    ASSERT_TRUE(late.start(rig.server()));
    ASSERT_TRUE(rig.rows_become(2));

    const sim::bytes acks = {0x08, 0x80, 0x00, 0x00, 0x01, 0x09, 0x80, 0x00, 0x00, 0x01, 0x0A, 0x80, 0x00, 0x00};
    // Waits for the 6-byte info request plus 15 more bytes, then requires exactly that length, so
    // no extra reply slipped in.
    ASSERT_TRUE(late_rec.wait_for(
        [&](const std::vector<sim::conn_record>& c) { return c.size() == 1 && c[0].raw.size() >= 6 + 15; }, 3s));
    const sim::bytes raw = late_rec.conn(0).raw;
    ASSERT_EQ(raw.size(), 6u + 15u);
    EXPECT_EQ(sim::bytes(raw.begin(), raw.begin() + 6), INFO_REQUEST_FRAME);
    // Of the 15 bytes after the request, the first 14 must equal the expected replies to the late
    // device's three frames.
    EXPECT_EQ(sim::bytes(raw.begin() + 6, raw.begin() + 6 + 14), acks);
    std::string content;
    // The path from the start frame lands under pushed_root, including its subfolder, with the
    // content from the data frame.
    EXPECT_TRUE(read_file_bytes(root.path() / "logs" / "b.txt", &content));
    EXPECT_EQ(content, "hello");

    // The early pushes got no answer and left no file.
    EXPECT_EQ(early_rec.conn(0).raw, INFO_REQUEST_FRAME);
    EXPECT_FALSE(std::filesystem::exists(root.path() / "early.txt"));
}

} // namespace
