// Pushed files: any sequence of start, data and end messages (well-formed
// ones built from the input, and raw ones of any length) against a scratch
// root. After every message: exactly one push_ack with its code; nothing on
// the file system outside the root and no link anywhere; no temporary left
// once a push is over; a file acknowledged complete holds exactly the bytes
// sent for it.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

#include "link/link_conn.h"
#include "link/link_payload.h"
#include "link/pushed_files.h"
#include "platform/files/files.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/link/ack_sink.h"

namespace fs = std::filesystem;

namespace {

struct places {
    fs::path sandbox, root, beside;
    places()
    {
        sandbox = fuzz::scratch_dir() / "sandbox";
        root = sandbox / "recv";
        beside = sandbox / "recv-beside"; // a sibling a bad path could reach
        fs::create_directories(root);
        fs::create_directories(beside);
    }
};

// The temporaries' names: ".push-", 16 hex digits, ".part".
bool temporary_name(std::string_view name)
{
    constexpr std::string_view head = ".push-", tail = ".part";
    if (name.size() != head.size() + 16 + tail.size() || !name.starts_with(head) || !name.ends_with(tail))
        return false;
    return std::all_of(name.begin() + head.size(), name.end() - tail.size(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

enum class folder { sandbox, in_root, beside };

// Checks one folder of the sandbox and everything below it, walking from
// descriptors opened without following links, so what is found lies
// physically there whatever the names say. In the sandbox only the root
// and its empty sibling; no link anywhere; once `push_over`, no temporary
// in the root's tree (a name the device gave itself is a file, not one).
void check_folder(int dir, folder where, bool push_over, const std::set<std::string>& device_names)
{
    const bool read = fuzz::for_each_entry(dir, [&](const char* name, unsigned char type) {
        FUZZ_CHECK(type != DT_LNK, "a link in the sandbox");
        FUZZ_CHECK(where != folder::beside, "an entry in the root's sibling");
        folder below = folder::in_root;
        if (where == folder::sandbox) {
            const std::string_view n(name);
            FUZZ_CHECK(type == DT_DIR && (n == "recv" || n == "recv-beside"), name);
            below = n == "recv" ? folder::in_root : folder::beside;
        } else if (type != DT_DIR) {
            if (push_over)
                FUZZ_CHECK(!(type == DT_REG && temporary_name(name) && !device_names.contains(name)),
                           "a temporary left after its push");
            return;
        }
        const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        FUZZ_CHECK(sub >= 0, "opening a folder of the sandbox");
        check_folder(sub, below, push_over, device_names);
        ::close(sub);
    });
    FUZZ_CHECK(read, "walking the sandbox");
}

void check_disk(const places& pl, bool push_over, const std::set<std::string>& device_names)
{
    const int dir = open(pl.sandbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    FUZZ_CHECK(dir >= 0, "opening the sandbox");
    check_folder(dir, folder::sandbox, push_over, device_names);
    ::close(dir);
}

// The file name a start message names, if it names one.
void note_device_name(const std::vector<uint8_t>& payload, std::set<std::string>* names)
{
    file_start_payload p;
    std::vector<std::string> parts;
    if (file_start_decode(payload.data() + LINK_CODE_SIZE, payload.size() - LINK_CODE_SIZE, &p) && p.terminated &&
        push_split_name(p.path, &parts))
        names->insert(parts.back());
}

// What the fuzzer announced and sent for the file of the current push.
struct expected_file {
    bool known = false; // every data message of the push was a well-formed one
    fs::path file;
    uint32_t announced = 0;
    std::string bytes;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static places pl;
    fuzz::input in(data, size);
    pushed_file_state st;
    link_options options;
    options.pushed_root = pl.root;
    linktest::ack_sink conn(options);
    const link_running running{1};
    expected_file want;
    std::set<std::string> device_names;
    int messages = 0;
    while (in.left() > 0 && messages++ < 64) {
        std::vector<uint8_t> payload;
        const uint8_t kind = in.u8() % 6;
        uint32_t code = LINK_CMD_FILE_START + kind % 3;
        bool well_formed = false;
        std::string chunk;
        if (kind == 0) { // a start built from a path and a size
            const uint32_t flag = in.u8();
            const uint32_t announced = in.u8() & 1 ? in.u32() : in.u16() % 9000;
            const std::string path(in.take(in.u8()));
            payload.resize(FILE_START_PAYLOAD_SIZE);
            if (file_start_encode(code, flag, announced, path, payload.data()) == FILE_START_PAYLOAD_SIZE) {
                well_formed = true;
                want = expected_file{};
                want.announced = announced;
                // Where the name lands: its safe components joined under the root.
                std::vector<std::string> parts;
                want.known = push_split_name(path, &parts);
                want.file = pl.root;
                for (const std::string& part : parts)
                    want.file /= part;
            } else {
                payload.assign(FILE_START_PAYLOAD_SIZE, 0);
                link_put_u32(payload.data(), code);
            }
        } else if (kind == 1) { // a data message built from its bytes
            chunk = in.take(in.u16() % (LINK_CHUNK_MAX + 1));
            payload.resize(FILE_DATA_PAYLOAD_MAX);
            const int n = file_data_encode(code, reinterpret_cast<const uint8_t*>(chunk.data()), chunk.size(),
                                           payload.data());
            FUZZ_CHECK(n == static_cast<int>(LINK_CODE_SIZE + 4 + chunk.size()), "data message encode");
            payload.resize(static_cast<size_t>(n));
            well_formed = true;
        } else if (kind == 2) {
            payload.resize(LINK_CODE_SIZE);
            link_put_u32(payload.data(), code);
        } else { // raw: the code, then whatever bytes
            const std::string_view raw = in.take(in.u16() % 600);
            payload.resize(LINK_CODE_SIZE);
            link_put_u32(payload.data(), code);
            payload.insert(payload.end(), raw.begin(), raw.end());
            if (kind == 4)
                want.known = false; // its bytes may or may not be taken
        }
        if (code == LINK_CMD_FILE_START)
            note_device_name(payload, &device_names);
        conn.acks.clear();
        const int r = push_dispatch(st, payload.data(), payload.size(), conn, &running);
        FUZZ_CHECK(r == static_cast<int>(PUSH_ACK_SIZE), "ack sent");
        FUZZ_CHECK(conn.acks.size() == 1 && conn.acks[0].size() == PUSH_ACK_SIZE, "exactly one push_ack");
        FUZZ_CHECK(link_get_u32(conn.acks[0].data()) == (code | LINK_RSP_FLAG), "push_ack code");
        const uint8_t ok = conn.acks[0][4];
        FUZZ_CHECK(ok <= 1, "push_ack result");

        if (code == LINK_CMD_FILE_START && !well_formed)
            want = expected_file{}; // a raw start abandons what came before
        if (code == LINK_CMD_FILE_START && ok == 0)
            want.known = false;
        if (code == LINK_CMD_FILE_DATA && well_formed && want.known && st.active &&
            want.bytes.size() + chunk.size() <= want.announced)
            want.bytes += chunk;
        if (code == LINK_CMD_FILE_DATA && ok == 1) {
            FUZZ_CHECK(st.received == st.announced, "completion acknowledged early");
            if (want.known) {
                std::string on_disk;
                FUZZ_CHECK(read_file_bytes(want.file, &on_disk), "an acknowledged file is not there");
                FUZZ_CHECK(on_disk == want.bytes, "an acknowledged file holds other bytes");
            }
        }
        check_disk(pl, code == LINK_CMD_FILE_END || !st.active, device_names);
    }
    st.reset();
    check_disk(pl, true, device_names);
    fuzz::clear_dir(pl.root);
    return 0;
}
