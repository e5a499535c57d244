// The command link's reply wait on a connection the tool opened: a device
// sends any bytes, cut into any reads. Two waits in a row must give what the
// dispatch rules give over the reference decoder's frames: the awaited reply
// whole (cut to the caller's buffer, nothing of an earlier reply behind it),
// one push_ack per pushed-file message in order, nothing for skipped or
// over-long frames, and the bytes behind a reply kept for the next wait.
#include <atomic>
#include <cstring>
#include <iterator>
#include <sys/socket.h>
#include <vector>

#include "link/command_link.h"
#include "link/link_payload.h"
#include "link/local_conn.h"
#include "link/pushed_files.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint32_t EXPECTED[] = {LINK_RSP_READ_CONFIG, LINK_RSP_WRITE_CONFIG, LINK_RSP_RUN_LINE,
                                 LINK_RSP_READ_VERSION, LINK_RSP_QUERY_LOGIN, LINK_RSP_LOGIN,
                                 LINK_RSP_DEVICE_INFO, LINK_RSP_IMAGE_CHECK, LINK_RSP_FILE_START,
                                 LINK_CMD_DEVICE_INFO, 0};
constexpr size_t CAPS[] = {0, 1, 32, 79, 512, 8192};

struct model_wait {
    int result = -1;
    std::vector<uint8_t> reply;     // the awaited reply's data, cut to cap
    std::vector<uint32_t> ack_codes; // one per push served during the wait
    size_t next = 0;                // first frame the next wait sees
};

// The dispatch rules of link_conn::wait_reply over frames[from...].
model_wait expect_wait(const std::vector<fuzz::ref_frame>& frames, size_t from, uint32_t expected, size_t cap)
{
    model_wait m;
    m.next = frames.size();
    for (size_t i = from; i < frames.size(); ++i) {
        const fuzz::ref_frame& f = frames[i];
        if (f.overlong || f.length == 0)
            continue;
        const uint32_t code = link_payload_code(f.data.data(), f.length);
        if (code == 0 || code == LINK_CMD_WRITE_CONFIG || code == LINK_CMD_READ_CONFIG ||
            code == LINK_CMD_RUN_LINE || code == LINK_CMD_RESTART)
            continue;
        if (code >= LINK_CMD_FILE_START && code <= LINK_CMD_FILE_END) {
            m.ack_codes.push_back(code | LINK_RSP_FLAG);
            continue;
        }
        if (code == expected) {
            m.result = 1;
            m.reply.assign(f.data.begin() + LINK_CODE_SIZE,
                           f.data.begin() + LINK_CODE_SIZE + std::min(f.length - LINK_CODE_SIZE, cap));
            m.next = i + 1;
            return m;
        }
    }
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path& root = fuzz::scratch_push_root();
    // The device side reads the acknowledgements while the waits run.
    static fuzz::message_reader device;
    fuzz::input in(data, size);
    const uint32_t expected[2] = {EXPECTED[in.u8() % std::size(EXPECTED)], EXPECTED[in.u8() % std::size(EXPECTED)]};
    const size_t cap = CAPS[in.u8() % std::size(CAPS)];
    const fuzz::split_stream s = fuzz::read_split_stream(in);
    const std::vector<fuzz::ref_frame> frames = fuzz::reference_frames(s.bytes, LINK_RX_FRAME_BUF);

    fuzz::socket_pair sp;
    sp.send_all(s);
    device.read(sp.ours);
    std::vector<std::vector<uint8_t>> acks;
    std::vector<uint32_t> want_acks;
    {
        local_link_conn conn(sp.theirs, link_options{.timeouts = {}, .pushed_root = root});
        sp.theirs = -1; // the connection closes it
        const link_running running{1};
        size_t from = 0;
        for (uint32_t code : expected) {
            const model_wait m = expect_wait(frames, from, code, cap);
            want_acks.insert(want_acks.end(), m.ack_codes.begin(), m.ack_codes.end());
            std::vector<uint8_t> buf(cap + 1, 0xEE); // one guard byte behind the caller's buffer
            size_t len = 99999;
            const int r = proto_wait_reply(conn, code, buf.data(), cap, 5, &running, &len);
            FUZZ_CHECK(r == m.result, "wait result");
            FUZZ_CHECK(buf[cap] == 0xEE, "wait wrote past the caller's buffer");
            if (r != 1) {
                FUZZ_CHECK(len <= cap, "length past the buffer");
                break;
            }
            FUZZ_CHECK(len == m.reply.size(), "reply length");
            FUZZ_CHECK(std::equal(m.reply.begin(), m.reply.end(), buf.begin()), "reply bytes");
            for (size_t i = len; i < cap; ++i)
                FUZZ_CHECK(buf[i] == 0, "bytes of an earlier reply left behind the reply");
            from = m.next;
        }
        conn.pushes().reset();
        // The device reads every acknowledgement up to our end of stream;
        // closing with its bytes still unread would reset the connection
        // and could drop acknowledgements not yet read.
        ::shutdown(conn.socket(), SHUT_WR);
        acks = device.messages();
    }
    if (acks.size() != want_acks.size())
        std::fprintf(stderr, "%zu push_acks, %zu pushed-file messages\n", acks.size(), want_acks.size());
    FUZZ_CHECK(acks.size() == want_acks.size(), "one push_ack per pushed-file message");
    for (size_t i = 0; i < acks.size(); ++i) {
        FUZZ_CHECK(acks[i].size() == PUSH_ACK_SIZE, "push_ack size");
        FUZZ_CHECK(link_get_u32(acks[i].data()) == want_acks[i], "push_ack code");
        FUZZ_CHECK(acks[i][4] <= 1, "push_ack result byte");
    }
    fuzz::clear_dir(root);
    return 0;
}
