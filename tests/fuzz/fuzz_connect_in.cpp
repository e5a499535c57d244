// A device that connects in: after the tool's LINK_CMD_DEVICE_INFO it sends
// any bytes, cut into any reads. The identification must give the first
// whole LINK_RSP_DEVICE_INFO reply (cut to 79 bytes, zero-filled), and
// pushed files are served (one push_ack each, in order) only from that reply
// on; nothing at all is acknowledged before it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <vector>

#include "link/discovery.h"
#include "link/frame_codec.h"
#include "link/link_payload.h"
#include "link/pushed_files.h"
#include "link/remote_conn.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

struct model_identify {
    bool identified = false;
    std::vector<uint8_t> info;       // the reply's data, cut to 79 bytes
    std::vector<uint32_t> ack_codes; // pushes after the reply
};

model_identify expect_identify(const std::vector<fuzz::ref_frame>& frames)
{
    model_identify m;
    for (const fuzz::ref_frame& f : frames) {
        if (f.overlong || f.length == 0)
            continue;
        const uint32_t code = link_payload_code(f.data.data(), f.length);
        if (code >= LINK_CMD_FILE_START && code <= LINK_CMD_FILE_END) {
            if (m.identified)
                m.ack_codes.push_back(code | LINK_RSP_FLAG);
        } else if (code == 0 || code == LINK_CMD_WRITE_CONFIG || code == LINK_CMD_READ_CONFIG ||
                   code == LINK_CMD_RUN_LINE || code == LINK_CMD_RESTART) {
            continue;
        } else if (!m.identified && code == LINK_RSP_DEVICE_INFO) {
            m.identified = true;
            const size_t n = std::min(f.length - LINK_CODE_SIZE, DEVICE_INFO_SIZE);
            m.info.assign(f.data.begin() + LINK_CODE_SIZE, f.data.begin() + LINK_CODE_SIZE + n);
        }
    }
    return m;
}

// The device's reads end with an error after this long without a byte.
void limit_reads(int sock)
{
    timeval tv{10, 0};
    FUZZ_CHECK(setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0, "receive time-out");
}

// One message, or 0 at the end of stream, or -1. A read with a time-out is
// never restarted after a signal (libFuzzer's own alarm among them): it is
// tried again here, until `by`.
ssize_t recv_message(int sock, uint8_t* buf, size_t cap, std::chrono::steady_clock::time_point by)
{
    for (;;) {
        const ssize_t n = recv(sock, buf, cap, 0);
        if (n >= 0 || errno != EINTR || std::chrono::steady_clock::now() >= by)
            return n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path& root = fuzz::scratch_push_root();
    fuzz::input in(data, size);
    const fuzz::split_stream s = fuzz::read_split_stream(in);
    const model_identify want = expect_identify(fuzz::reference_frames(s.bytes, LINK_RX_FRAME_BUF));

    fuzz::socket_pair sp;
    limit_reads(sp.ours);
    std::vector<std::vector<uint8_t>> acks;
    std::vector<uint8_t> request;
    const int sock = sp.theirs;
    sp.theirs = -1; // the connection owns it
    {
        // The reader itself asks who the device is and reports the first
        // LINK_RSP_DEVICE_INFO reply, the way the incoming-device server uses it.
        std::mutex m;
        int identified_calls = 0;
        device_info info;
        remote_conn_events ev;
        ev.identify_ms = 5000;
        ev.identified = [&](const std::shared_ptr<remote_conn>&, const device_info& d) {
            std::lock_guard<std::mutex> lock(m);
            ++identified_calls;
            info = d;
        };
        std::shared_ptr<remote_conn> conn =
            remote_conn::start(sock, ev, link_options{.timeouts = {}, .pushed_root = root});
        FUZZ_CHECK(conn != nullptr, "reader thread");
        // This thread is the device: it reads the request, answers with the
        // stream (the socket holds all of it, so the send never waits for
        // the reader), then reads whatever comes back until the reader has
        // closed the connection.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        uint8_t b[256];
        ssize_t n = recv_message(sp.ours, b, sizeof b, deadline);
        if (n > 0)
            request.assign(b, b + n);
        sp.send_all(s);
        while ((n = recv_message(sp.ours, b, sizeof b, deadline)) > 0)
            acks.emplace_back(b, b + n);
        FUZZ_CHECK(n == 0, "no end of stream from the reader");
        // The reader ends at the device's end of stream; it marks the
        // connection closed before the descriptor goes.
        while (!conn->closed() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        FUZZ_CHECK(conn->closed(), "reader did not end at the end of the stream");
        FUZZ_CHECK(conn->identified() == want.identified, "identified flag");
        std::lock_guard<std::mutex> lock(m);
        FUZZ_CHECK(identified_calls == (want.identified ? 1 : 0), "identification reported once, or never");
        if (want.identified)
            for (size_t i = 0; i < DEVICE_INFO_SIZE; ++i)
                FUZZ_CHECK(info.bytes[i] == (i < want.info.size() ? want.info[i] : 0), "device_info bytes");
    }
    uint8_t req[LINK_CODE_SIZE];
    link_put_u32(req, LINK_CMD_DEVICE_INFO);
    FUZZ_CHECK(request == link_frame_encode(req, sizeof req), "the identification request");
    FUZZ_CHECK(acks.size() == want.ack_codes.size(), "one push_ack per served push, none before identification");
    for (size_t i = 0; i < acks.size(); ++i)
        FUZZ_CHECK(acks[i].size() == PUSH_ACK_SIZE && link_get_u32(acks[i].data()) == want.ack_codes[i],
                   "push_ack");
    fuzz::clear_dir(root);
    return 0;
}
