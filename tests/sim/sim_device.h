// The simulated device's own state, shared by its ports: settings image,
// version text, device info, login password, and what it was asked to do
// (run lines, debug texts, restarts, file and image uploads).
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/sim_codec.h"
#include "tests/sim/sim_debug_script.h"

namespace sim {

constexpr size_t DEVICE_IMAGE_SIZE = 6618;
constexpr size_t DEVICE_INFO_BYTES = 79;

// One upload the tool made (LINK_CMD_FILE_START or LINK_CMD_IMAGE_START and
// what followed it).
struct upload {
    uint32_t start_code = 0;       // 8 file, 18 image
    uint32_t flag = 0;
    uint32_t size = 0;             // announced
    bytes path_field;              // the 256 bytes as received
    std::string path;              // up to the first NUL
    bytes data;                    // the file bytes (when kept)
    uint64_t data_count = 0;       // file bytes received
    std::vector<uint32_t> chunk_sizes;
    bool ended = false;            // FILE_END came
    bool checked = false;          // IMAGE_CHECK came
    uint32_t image_kind = 0;
    uint16_t crc_received = 0;     // as the tool sent it
    uint16_t crc_computed = 0;     // over data, in the tool's byte order
};

struct device_state {
    std::string password;                  // empty: no login needed
    std::optional<uint8_t> query_login_answer; // overrides the answer to QUERY_LOGIN
    uint8_t restart_answer = 1;
    bytes image = bytes(DEVICE_IMAGE_SIZE, 0);
    std::string version = "RK7300 V1.0.0";
    std::string version_after_restart;     // not empty: the version from the next restart on
    bytes info = bytes(DEVICE_INFO_BYTES, 0);
    bool keep_upload_bytes = true;
    // 0: data chunks are acknowledged as fast as loopback carries them.
    // Else no sooner than a link of this many bytes a second (a device's
    // 100 Mbit/s port) would have carried them.
    uint64_t link_bytes_per_s = 0;
    // A faulty store: the byte at this offset of every image written is
    // kept inverted, so a read-back differs from what was written.
    std::optional<size_t> corrupt_write_at;
    // Faults of every command connection: a device that takes each command
    // and answers none, or one that closes each connection as soon as it
    // has it.
    bool silent = false;
    bool hang_up = false;

    int login_queries = 0;                 // QUERY_LOGIN received: one per login step
    std::vector<bytes> login_fields;       // every 32-byte password field received
    std::vector<bytes> password_changes;   // every 96-byte change payload received
    std::vector<std::string> run_lines;
    std::vector<std::string> debug_texts;
    debug_script remote_debug;             // streamed after the start word on a command connection
    std::vector<upload> uploads;
    int restarts = 0;
    int image_writes = 0;
};

class device {
public:
    device();

    // Locked access to the state.
    template <class F>
    auto edit(F&& f)
    {
        std::lock_guard<std::mutex> g(mu_);
        return f(st_);
    }
    device_state snapshot() const;

    // The reply data the device gives to one command payload, or nothing
    // when it does not reply (debug text, unknown codes). Records the command.
    std::optional<bytes> answer(const bytes& payload);

private:
    mutable std::mutex mu_;
    device_state st_;
};

} // namespace sim
