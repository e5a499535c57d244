// Whole searches against simulated devices on loopback.
#include <gtest/gtest.h>

#include <thread>

#include "link/remote_conn.h"
#include "link/search_view.h"
#include "platform/net/net_stream.h"
#include "tests/link/paired_conn.h"
#include "tests/link/search_rig.h"
#include "tests/link/test_identity.h"
#include "tests/system_support.h"

namespace {

using namespace std::chrono_literals;

std::string mac_of(uint8_t tag)
{
    return mac_text(test_mac(tag));
}

// Appends a Remote record with MAC `mac` whose connection is paired with
// *device_end; returns a watch on the connection.
std::weak_ptr<remote_conn> append_paired_remote(device_list& list, const mac_address& mac, int* device_end)
{
    device_record remote;
    remote.info.set_mac(mac);
    remote.mode = DEVICE_MODE_REMOTE;
    remote.conn = paired_conn(device_end);
    EXPECT_TRUE(remote.conn);
    list.append(remote);
    return remote.conn;
}

// true when the peer of `fd` closed within `limit`.
bool sees_eof(int fd, std::chrono::milliseconds limit)
{
    if (sock_wait_readable(fd, static_cast<int>(limit.count())) <= 0)
        return false;
    char c;
    return sock_recv_now(fd, &c, 1) == 0;
}

const std::vector<std::string>* find_row(const fake_search_view& v, const std::string& mac, const std::string& mode)
{
    for (const auto& r : v.rows)
        if (r[VIEW_COL_MAC] == mac && r[VIEW_COL_MODE] == mode)
            return &r;
    return nullptr;
}

TEST(Search, WholeSearchOnLoopback)
{
    search_rig rig("search-whole", {"lo-a", "lo-b"});
    ASSERT_TRUE(rig.started);
    rig.device.add_identity(test_identity(1, "RK7301"));
    rig.device.add_identity(test_identity(2, "")); // listed under its MAC text
    sim::disc_identity late = test_identity(3, "late");
    late.delay_ms = 300;
    late.copies = 3;
    rig.device.add_identity(late);

    // What the previous search left: a Remote device with its connection,
    // and a Local one.
    int device_end = -1;
    std::weak_ptr<remote_conn> watch = append_paired_remote(rig.devices, test_mac(9), &device_end);
    ASSERT_FALSE(watch.expired());
    device_record local;
    local.info.set_mac({0xC2, 0x80, 0, 0, 0x30, 8});
    rig.devices.append(local);
    rig.view.rows.push_back({"old", "1.2.3.4", "C2:80:00:00:30:08", "Local"});

    on_search(rig.s);
    ASSERT_EQ(rig.view.statuses.back(), "UDP搜索开始...");

    // Busy while it runs.
    on_search(rig.s);
    EXPECT_EQ(rig.view.statuses.back(), "UDP搜索忙");

    // The start empties the list and closes the Remote connection.
    EXPECT_TRUE(sees_eof(device_end, 2000ms));
    EXPECT_TRUE(rig.view.pump_until([&] { return rig.view.list_clears == 1; }, 2s));
    EXPECT_EQ(rig.view.search_timer_ms.value_or(0), 1000);
    EXPECT_EQ(rig.view.progress_low, 0);
    EXPECT_EQ(rig.view.progress_high, 5);
    EXPECT_FALSE(rig.view.search_button.value_or(false));

    // Six ticks: the sixth rewinds the bar, and the search is still busy.
    for (int i = 1; i <= 5; ++i) {
        search_on_timer(rig.s);
        EXPECT_EQ(rig.view.progress, i);
    }
    search_on_timer(rig.s);
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_EQ(rig.s.search_ticks.load(), 0);
    on_search(rig.s);
    EXPECT_EQ(rig.view.statuses.back(), "UDP搜索忙");

    ASSERT_TRUE(rig.finish());
    sock_release(device_end);

    // 40 rounds from each adapter address, from the reply port.
    rig.expect_searches_from(rig.addrs, 40);
    EXPECT_EQ(rig.device.count(sim::SIM_DISC_ASSIGN) + rig.device.count(sim::SIM_DISC_ASSIGN_TAP), 0u);
    // Every request is the bare 20-byte header.
    for (const sim::disc_datagram& d : rig.device.received())
        EXPECT_EQ(d.data, sim::disc_header(sim::SIM_DISC_SEARCH));

    // One row per device, though each answered every request through both
    // adapters (the late one three times over).
    ASSERT_EQ(rig.view.rows.size(), 3u);
    const auto* r1 = find_row(rig.view, mac_of(1), "Local");
    ASSERT_TRUE(r1);
    EXPECT_EQ(*r1, (std::vector<std::string>{"RK7301", "192.168.1.1", mac_of(1), "Local"}));
    const auto* r2 = find_row(rig.view, mac_of(2), "Local");
    ASSERT_TRUE(r2);
    EXPECT_EQ((*r2)[VIEW_COL_NAME], mac_of(2));
    ASSERT_TRUE(find_row(rig.view, mac_of(3), "Local"));
    EXPECT_EQ(rig.devices.size(), 3u);
    for (const device_record& r : rig.devices.snapshot())
        EXPECT_EQ(r.mode, DEVICE_MODE_LOCAL);
    EXPECT_FALSE(watch.lock()) << "the closed connection is still held";

    // The end: timer stopped, bar at 0, status, combo rebuilt.
    EXPECT_FALSE(rig.view.search_timer_ms.has_value());
    EXPECT_EQ(rig.view.progress, 0);
    EXPECT_EQ(rig.view.statuses.back(), "UDP搜索完成");
    EXPECT_EQ(rig.view.combo.size(), 3u);
    EXPECT_EQ(rig.s.search_tx_ctx.state.load(), WORKER_ENDED);
    EXPECT_EQ(rig.s.search_rx_ctx.state.load(), WORKER_ENDED);
}

TEST(Search, ReplyFilterDecidesTheRows)
{
    search_rig rig("search-filter", {"lo-a", "lo-b"});
    ASSERT_TRUE(rig.started);
    rig.s.cfg.rounds = 3;
    struct row {
        uint8_t tag;
        std::function<void(sim::disc_identity&)> fault;
        bool listed;
    };
    std::vector<row> rows = {
        {1, [](sim::disc_identity&) {}, true},
        {2, [](sim::disc_identity& i) { i.corrupt_magic_byte = 0; }, false},
        {3, [](sim::disc_identity& i) { i.corrupt_magic_byte = 15; }, false},
        {4, [](sim::disc_identity& i) { i.word = 0x4354; }, false},
        {5, [](sim::disc_identity& i) { i.length = 1; }, false},
        {6, [](sim::disc_identity& i) { i.length = 19; }, false},
    };
    for (row& r : rows) {
        sim::disc_identity id = test_identity(r.tag, "dev");
        r.fault(id);
        rig.device.add_identity(id);
    }
    // 40 bytes: the header and the address; MAC and name read as zero, so
    // the row shows the zero MAC as its name.
    sim::disc_identity short_reply = test_identity(7, "cut");
    short_reply.length = 40;
    rig.device.add_identity(short_reply);

    on_search(rig.s);
    ASSERT_TRUE(rig.finish());
    for (const row& r : rows)
        EXPECT_EQ(find_row(rig.view, mac_of(r.tag), "Local") != nullptr, r.listed) << int(r.tag);
    const auto* z = find_row(rig.view, "00:00:00:00:00:00", "Local");
    ASSERT_TRUE(z);
    EXPECT_EQ(*z, (std::vector<std::string>{"00:00:00:00:00:00", "192.168.1.7", "00:00:00:00:00:00", "Local"}));
    EXPECT_EQ(rig.view.rows.size(), 2u);
    rig.expect_searches_from({rig.addrs[0], rig.addrs[1]}, 3);
}

// The address assignment from the chosen adapter, byte by byte, for a table
// of adapters.
TEST(Search, AssignDatagramFromTheChosenAdapter)
{
    struct row {
        const char* label;
        uint8_t last;     // last octet of the adapter's address
        uint8_t new_last; // of the address handed out
        uint16_t word;
    } rows[] = {
        {"eth-test", 7, 8, 0x093D},
        {"TAP-Windows Adapter V9", 254, 2, 0x0951},
        {"eth-test", 100, 101, 0x093D},
    };
    int k = 0;
    for (const row& r : rows) {
        const std::string key = "search-assign-" + std::to_string(k++);
        search_rig rig(key, {"lo-other", r.label});
        ASSERT_TRUE(rig.started);
        // Give the chosen adapter the address the row asks for.
        const uint32_t chosen = (rig.addrs[1] & 0xFFFFFF00u) | r.last;
        rig.addrs[1] = chosen;
        std::vector<system_adapter> list(2);
        list[0].description = "lo-other";
        list[0].addresses.push_back({rig.addrs[0], 0xFF000000u});
        list[1].description = r.label;
        list[1].gateway = (chosen & 0xFFFFFF00u) | 1;
        list[1].addresses.push_back({chosen, 0xFFFFFF00u});
        rig.adapters.set_source([list](std::vector<system_adapter>* out) {
            *out = list;
            return true;
        });
        rig.adapters.rebuild(2);
        rig.s.cfg.rounds = 2;

        on_search(rig.s);
        ASSERT_EQ(rig.view.confirm_texts.size(), 1u);
        const std::string net = ipv4_text(chosen & 0xFFFFFF00u);
        EXPECT_EQ(rig.view.confirm_texts[0], "电脑将会给RK73XX分配地址段<" + net +
                                                 ">的IP地址\r\n如果RK73XX已经和PLC组态这样会造成RK73XX和PLC通讯失败!!!");
        EXPECT_EQ(rig.view.confirm_captions[0], std::string(r.label) + "==<" + ipv4_text(chosen) + ">");
        ASSERT_TRUE(rig.finish());

        const uint8_t a = static_cast<uint8_t>(chosen >> 24), b = static_cast<uint8_t>(chosen >> 16),
                      c = static_cast<uint8_t>(chosen >> 8);
        const sim::bytes expected = {
            0x91, 0x78, 0x46, 0x23, 0xD3, 0xAB, 0x00, 0x23, 0xEE, 0x65, 0xE9, 0xC2, 0x1C, 0x20, 0xF3, 0x79, // magic
            static_cast<uint8_t>(r.word), static_cast<uint8_t>(r.word >> 8), 0x00, 0x00,                 // word
            0xC2, 0x46, 0xFF, 0xFF, 0xFF, 0xFF,                                                           // target MAC
            a, b, c, r.new_last,                                                                          // new address
            0xFF, 0xFF, 0xFF, 0x00,                                                                       // mask
            a, b, c, 0x01,                                                                                // gateway
        };
        size_t assigns = 0;
        for (const sim::disc_datagram& d : rig.device.received()) {
            if (d.word() != r.word)
                continue;
            ++assigns;
            EXPECT_EQ(d.data, expected) << r.label;
            EXPECT_EQ(d.from.addr, sim::datagram_source_seen(chosen));
            EXPECT_EQ(d.from.port, DISCOVERY_ASSIGN_PORT);
        }
        EXPECT_EQ(assigns, 2u) << r.label; // one per round
        // The request still goes out from every adapter.
        rig.expect_searches_from({rig.addrs[0], chosen}, 2);
    }
}

TEST(Search, CancelledWarningStartsNothing)
{
    search_rig rig("search-cancel", {"lo-a"});
    ASSERT_TRUE(rig.started);
    rig.adapters.rebuild(1);
    rig.view.confirm_answer = false;
    on_search(rig.s);
    EXPECT_EQ(rig.view.confirm_texts.size(), 1u);
    EXPECT_TRUE(rig.view.statuses.empty());
    EXPECT_FALSE(rig.s.search_rx_ctx.thread.joinable());
    rig.view.pump_for(300ms);
    EXPECT_TRUE(rig.device.received().empty());
}

TEST(Search, NoWarningWithAllAdapters)
{
    search_rig rig("search-nowarn", {"lo-a"});
    ASSERT_TRUE(rig.started);
    rig.s.cfg.rounds = 1;
    on_search(rig.s);
    EXPECT_TRUE(rig.view.confirm_texts.empty());
    ASSERT_TRUE(rig.finish());
    EXPECT_EQ(rig.device.count(sim::SIM_DISC_SEARCH), 1u);
}

// An operation holds a copy of a Remote record and waits on its connection
// while a search empties the list: the wait ends, nothing is freed under it.
TEST(Search, RemoteOperationSurvivesASearch)
{
    search_rig rig("search-uaf", {"lo-a"});
    ASSERT_TRUE(rig.started);
    rig.s.cfg.rounds = 2;
    int device_end = -1;
    append_paired_remote(rig.devices, test_mac(0x41), &device_end);
    std::optional<device_record> op = find_device_record(DEVICE_MODE_REMOTE, test_mac(0x41), rig.devices);
    ASSERT_TRUE(op && op->conn);
    int wait_result = 0, send_result = 0;
    auto waited = std::chrono::steady_clock::duration{};
    std::thread worker([&] {
        link_running running{1};
        uint8_t buf[64];
        size_t n = 0;
        const auto t0 = std::chrono::steady_clock::now();
        wait_result = op->conn->wait_reply(0x8006, buf, sizeof buf, &n, 10000, &running);
        waited = std::chrono::steady_clock::now() - t0;
        const uint8_t req[4] = {6, 0, 0, 0};
        send_result = op->conn->send_frame(req, sizeof req, &running);
    });
    std::this_thread::sleep_for(100ms);
    on_search(rig.s);
    ASSERT_TRUE(rig.finish());
    worker.join();
    EXPECT_EQ(wait_result, -1);
    EXPECT_LT(waited, 3s);
    EXPECT_EQ(send_result, -1);
    EXPECT_TRUE(op->conn->closed());
    EXPECT_EQ(rig.devices.size(), 0u);
    op.reset();
    sock_release(device_end);
}

// The dialog closes during a search: both threads end and are joined
// without waiting for the 40 rounds.
TEST(Search, StopEndsBothThreadsEarly)
{
    search_rig rig("search-stop", {"lo-a"});
    ASSERT_TRUE(rig.started);
    on_search(rig.s);
    rig.view.pump_for(300ms);
    const auto t0 = std::chrono::steady_clock::now();
    search_stop(rig.s);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1500ms);
    EXPECT_TRUE(rig.idle());
    EXPECT_FALSE(rig.s.search_rx_ctx.thread.joinable());
    EXPECT_FALSE(rig.s.search_tx_ctx.thread.joinable());
    EXPECT_EQ(rig.s.search_rx_ctx.state.load(), WORKER_ENDED);
    EXPECT_LT(rig.device.count(sim::SIM_DISC_SEARCH), 10u);
}

} // namespace
