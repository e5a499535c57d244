// capture_sessions: real sessions of the link code against the simulated
// device, for make_captures.sh to record. Each scenario runs the tool's side
// (link/) and the device's side (tests/sim) in this process on loopback, and
// in the network namespace the script makes, so fixed ports are free and a
// capture on its interfaces holds this traffic alone.
//   capture_sessions command|server|module|bench|debug|discovery
// Exit status 0 when every exchange of the scenario went as expected.
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>

#include "tests/wireshark/capture_sessions.h"
#include "link/adapters.h"
#include "link/command_link.h"
#include "link/device_list.h"
#include "link/file_upload.h"
#include "link/incoming_server.h"
#include "link/link_payload.h"
#include "link/local_conn.h"
#include "link/login_owner.h"
#include "link/proto_requests.h"
#include "link/pushed_files.h"
#include "link/remote_conn.h"
#include "link/search.h"
#include "platform/net/sock.h"
#include "tests/link/fake_search_view.h"
#include "tests/sim/sim_command_port.h"
#include "tests/sim/sim_connect_in.h"
#include "tests/sim/sim_debug_console.h"
#include "tests/sim/sim_discovery.h"
#include "tests/sim/sim_factory_image.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t VETH_ADDR = 0x0A630001;   // 10.99.0.1/24, made by the script
// Fixed port of the debug scenario's console on DEVICE_ADDR. A fixed port is free because the
// script runs this in a namespace of its own.
constexpr uint16_t DEBUG_PORT = 8023;

// Failed checks across the whole run. main turns any nonzero count into exit status 1.
int failures = 0;

// Answers every password prompt with the one password it was built with. snprintf cuts it to cap
// bytes including the terminator, and status text is dropped.
class script_owner : public login_owner {
public:
    explicit script_owner(std::string password) : password_(std::move(password)) {}
    bool ask_password(char* utf8, size_t cap, const link_running*) override
    {
        std::snprintf(utf8, cap, "%s", password_.c_str());
        return true;
    }
    void show_status(std::string_view) override {}

private:
    std::string password_;
};

// Read, write and version on fresh connections with a login, then one
// upload connection with a file of two chunks, a push from the device
// before the first chunk's acknowledgement, a run line and a restart.
void command_scenario()
{
    sim::device dev;
    sim::recorder rec;
    sim::command_port port(dev, rec);
    dev.edit([](sim::device_state& st) {
        st.image = sim::factory_image();
        st.password = "pw";
        st.version = "RK7300 V1.0.0";
    });
    const ipv4_endpoint at = ipv4_endpoint(DEVICE_ADDR, LINK_PORT);
    check(port.start_at(at), "command port");
    link_running running{1};
    script_owner owner("pw");

    std::vector<uint8_t> reply(LINK_CAP_CONFIG);
    size_t got = 0;
    uint8_t read_cmd[4];
    link_put_u32(read_cmd, LINK_CMD_READ_CONFIG);
    // The read must return exactly 6618 bytes. The write below sends those same bytes back after
    // its edits.
    check(proto_transact(at, 5, &owner, read_cmd, 4, LINK_RSP_READ_CONFIG, reply.data(), reply.size(), &got,
                         &running, link_options{}) == 1 &&
              got == 6618,
          "read");

    std::vector<uint8_t> write_cmd(4 + 6618);
    link_put_u32(write_cmd.data(), LINK_CMD_WRITE_CONFIG);
    std::memcpy(write_cmd.data() + 4, reply.data(), 6618);
    // The first 32 bytes are zeroed before the 11-byte text goes in, so zeros follow the text
    // instead of the old contents. Bytes 50 to 53 then take 127.0.0.2.
    std::memset(write_cmd.data() + 4, 0, 32);
    std::memcpy(write_cmd.data() + 4, "wireshark-1", 11);
    const uint8_t ip[4] = {127, 0, 0, 2};
    std::memcpy(write_cmd.data() + 4 + 50, ip, 4);
    check(proto_transact(at, 5, &owner, write_cmd.data(), write_cmd.size(), LINK_RSP_WRITE_CONFIG, reply.data(),
                         reply.size(), &got, &running, link_options{}) == 1,
          "write");

    // The version reply goes out one byte per segment.
    sim::fault split;
    split.on_code = LINK_CMD_READ_VERSION;
    split.seg = sim::segmenting::byte_by_byte;
    // Added after the read and write, so only later exchanges with the version code are split; the
    // earlier two went out whole.
    port.faults().add(split);
    uint8_t version_cmd[4];
    link_put_u32(version_cmd, LINK_CMD_READ_VERSION);
    check(proto_transact(at, 3, &owner, version_cmd, 4, LINK_RSP_READ_VERSION, reply.data(), reply.size(), &got,
                         &running, link_options{}) == 1,
          "version");

    // The upload: the device pushes a file before it acknowledges chunk 0.
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / "rovd_capture";
    std::filesystem::create_directories(tmp);
    link_options upload_options;
    upload_options.pushed_root = tmp / "recv";
    const std::string local = (tmp / "app.bin").string();
    {
        std::ofstream f(local, std::ios::binary);
        // The file holds 5000 bytes, the size proto_file_start announces and the count
        // proto_file_send must report.
        for (int i = 0; i < 5000; ++i)
            f.put(static_cast<char>(i * 7));
    }
    sim::fault push;
    push.on_code = LINK_CMD_FILE_DATA;
    // Ties the push to file data number 0. The device sends logs/boot.txt, which lands under
    // pushed_root while the upload waits for its acknowledgement.
    push.at = 0;
    sim::step s;
    s.kind = sim::step::push;
    s.file.path = "logs/boot.txt";
    s.file.content = sim::bytes{'b', 'o', 'o', 't', ' ', 'o', 'k', '\n'};
    push.before.push_back(s);
    port.faults().add(push);
    auto conn = local_link_conn::connect(at, 5, upload_options);
    check(conn != nullptr, "upload connect");
    if (conn) {
        // All steps share one logged-in connection in this order: start, data, end, then the run
        // line, and the restart last.
        check(device_login(*conn, &owner, &running) == 1, "login");
        check(proto_file_start(*conn, &running, "/usr/bin/app.bin", 5000) == 1, "file start");
        check(proto_file_send(*conn, &running, local, nullptr) == 5000, "file data");
        check(proto_file_end(*conn, &running) == 1, "file end");
        check(proto_run_line(*conn, &running, "chmod 755 /usr/bin/app.bin") == 1, "run line");
        check(proto_restart(*conn, &running) == 1, "restart");
        conn->close();
    }
    // Gives the device side time to finish its last exchange before the port stops.
    std::this_thread::sleep_for(100ms);
    port.stop();
    std::filesystem::remove_all(tmp);
}

// A device connects in to the tool's server, identifies itself, and on the
// kept connection streams debug text; the console's print command goes out
// unframed.
void server_scenario()
{
    fake_search_view view;
    device_list devices;
    server_context s;
    s.view = &view;
    s.devices = &devices;
    s.cfg.bind_addr = TOOL_ADDR;
    view.port_text = std::to_string(SERVER_PORT_DEFAULT);
    check(on_server_start(s) == 1, "server start");
    // The server counts as listening once the view's port field has an edit state and that state
    // is false.
    check(view.pump_until(
              [&] { return view.port_edit.has_value() && !*view.port_edit; },
              3s),
          "server listening");

    sim::device dev;
    sim::recorder rec;
    const std::array<uint8_t, 6> mac{0xC2, 0x80, 0x00, 0x00, 0x40, 0x07};
    dev.edit([&](sim::device_state& st) {
        st.info = sim::connect_in_info(mac, 0x7F000003, "remote-dev");
        st.remote_debug.segments.push_back(sim::debug_text_frame("boot ok\n"));
    });
    sim::connect_in_client client(dev, rec);
    check(client.start(ipv4_endpoint(TOOL_ADDR, SERVER_PORT_DEFAULT)), "connect in");
    check(view.pump_until([&] { return view.rows.size() == 1; }, 3s), "identified");
    std::shared_ptr<remote_conn> conn;
    // The last record holding a connection is used. With one row listed, that is the connecting
    // device's kept connection.
    for (const device_record& r : devices.snapshot())
        if (r.conn)
            conn = r.conn;
    check(conn != nullptr, "kept connection");
    if (conn) {
        link_running running{1};
        check(proto_send_debug(*conn, &running, "nnravwmwtbviy") == 1, "debug start");
        // The pauses let the device stream its debug text, so each stage shows separately in the
        // capture.
        std::this_thread::sleep_for(200ms);
        const char print[] = "printf_arp_info\r\n";
        // sizeof minus one leaves out the terminating NUL. Only the 17 bytes of text with CR LF go
        // out, and the check compares the sent count to that.
        check(conn->send_raw(print, sizeof print - 1, &running) == static_cast<int>(sizeof print - 1), "print");
        std::this_thread::sleep_for(100ms);
        check(proto_send_debug(*conn, &running, "igiyhqvmijnemc") == 1, "debug stop");
        std::this_thread::sleep_for(200ms);
    }
    client.stop();
    server_stop(s);
}

// The debug console's local mode: plain text on port 8023.
void debug_scenario()
{
    sim::recorder rec;
    sim::debug_port console(rec);
    sim::debug_script greeting;
    const std::string hello = "rovd_sim debug console: type ver\n";
    greeting.segments.push_back(sim::bytes(hello.begin(), hello.end()));
    console.set_script(greeting);
    console.set_answer([](std::string_view line) -> std::string {
        return line == "ver" ? "RK7300 V1.0.0\n" : "unknown command\n";
    });
    const ipv4_endpoint at = ipv4_endpoint(DEVICE_ADDR, DEBUG_PORT);
    check(console.start_at(at), "debug port");
    int sock = tcp_connect(at, 4);
    check(sock >= 0, "debug connect");
    if (sock >= 0) {
        char buf[256];
        // Each recv takes whatever arrived first. Only more than zero bytes is checked, so a
        // greeting split into pieces still passes.
        check(recv(sock, buf, sizeof buf, 0) > 0, "greeting");
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE, which would end the
        // program before failures are counted.
        check(send(sock, "ver\r\n", 5, MSG_NOSIGNAL) == 5, "typed line");
        check(recv(sock, buf, sizeof buf, 0) > 0, "answer");
        sock_close(&sock);
    }
    std::this_thread::sleep_for(100ms);
    console.stop();
}

// A search on the namespace's veth adapter with that adapter chosen: the
// address-assignment datagram, the search requests and the device's reply.
void discovery_scenario()
{
    net_guard_allow_own_namespace(true);
    sim::disc_responder device;
    // Bound to the any address on the device port, so broadcast search requests reach it.
    check(device.start(ipv4_endpoint(IPV4_ANY, DISCOVERY_DEVICE_PORT)), "responder");
    sim::disc_identity id;
    id.mac = {0xC2, 0x80, 0x00, 0x00, 0x00, 0x51};
    id.ip = 0xC0A80151; // 192.168.1.81
    id.name = "far-away";
    id.broadcast = true;
    device.add_identity(id);

    fake_search_view view;
    view.confirm_answer = true;
    device_list devices;
    adapter_table adapters;
    adapters.set_source([](std::vector<system_adapter>* out) {
        system_adapter a;
        a.description = "veth0";
        a.addresses.push_back({VETH_ADDR, 0xFFFFFF00u});
        a.gateway = VETH_ADDR + 0xFD; // 10.99.0.254
        *out = {a};
        return true;
    });
    adapters.rebuild(1);
    search_context s;
    s.view = &view;
    s.devices = &devices;
    s.adapters = &adapters;
    s.cfg.rounds = 2;
    on_search(s);
    // Passes only when both the receive and send sides have stopped and the view shows the
    // completion status, within 10 seconds.
    check(view.pump_until(
              [&] { return !s.rx_running.load() && !s.tx_running.load() && view.has_status("UDP搜索完成"); }, 10s),
          "search");
    // Exactly one row, from the responder's single identity.
    check(view.rows.size() == 1, "device listed");
    device.stop();
}

} // namespace

// Names each failed check on stderr and counts it. A passing check prints nothing.
void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "capture_sessions: %s failed\n", what);
        ++failures;
    }
}

int main(int argc, char** argv)
{
    // Armed before any scenario opens a socket.
    net_guard_arm();
    // With no argument the name is empty, which matches no scenario and gives the usage text with
    // status 2.
    const std::string_view what = argc > 1 ? argv[1] : "";
    if (what == "command")
        command_scenario();
    else if (what == "server")
        server_scenario();
    else if (what == "module")
        module_scenario();
    else if (what == "bench")
        bench_scenario();
    else if (what == "debug")
        debug_scenario();
    else if (what == "discovery")
        discovery_scenario();
    else {
        std::fprintf(stderr, "usage: capture_sessions command|server|module|bench|debug|discovery\n");
        return 2;
    }
    return failures == 0 ? 0 : 1;
}
