// What the fuzz programs share: the input read as a stream of choices, a
// check that ends the run with a message (libFuzzer keeps the input), a
// scratch folder, a byte stream cut into the reads a peer would deliver, and
// a socket pair that keeps those cuts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#define FUZZ_CHECK(cond, what)                                                                  \
    do {                                                                                        \
        if (!(cond)) {                                                                          \
            std::fprintf(stderr, "invariant broken at %s:%d: %s (%s)\n", __FILE__, __LINE__,    \
                         #cond, what);                                                          \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace fuzz {

// Reads numbers and runs off the front of the input; past its end every read
// gives zeros or an empty run.
class input {
public:
    input(const uint8_t* data, size_t size) : p_(data), n_(size) {}
    uint8_t u8()
    {
        if (n_ == 0)
            return 0;
        --n_;
        return *p_++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | u8() << 8); }
    uint32_t u32() { return static_cast<uint32_t>(u16()) | static_cast<uint32_t>(u16()) << 16; }
    std::string_view take(size_t max)
    {
        size_t k = max < n_ ? max : n_;
        std::string_view s(reinterpret_cast<const char*>(p_), k);
        p_ += k;
        n_ -= k;
        return s;
    }
    std::string_view rest() { return take(n_); }
    size_t left() const { return n_; }

private:
    const uint8_t* p_;
    size_t n_;
};

// A byte stream and where a peer's sends cut it: a count byte, that many
// 16-bit chunk lengths (cycled; 0 means "the rest"), then the stream. After
// MAX_CHUNKS pieces the rest goes as it is; no piece is longer than one read
// of the readers under test (32 KiB: a longer message would be cut there).
struct split_stream {
    static constexpr size_t MAX_CHUNKS = 64;
    static constexpr size_t MAX_CHUNK_BYTES = 32768;
    std::vector<uint8_t> bytes;
    std::vector<std::pair<size_t, size_t>> chunks; // offset, length
};
split_stream read_split_stream(input& in);

// A process-wide scratch folder below $TMPDIR, removed at exit.
const std::filesystem::path& scratch_dir();
// Empties a folder (keeps the folder itself).
void clear_dir(const std::filesystem::path& dir);

// AF_UNIX SOCK_SEQPACKET pair: each send arrives as one recv, so a reader
// sees exactly the cuts of a split_stream. No network involved.
struct socket_pair {
    int ours = -1;   // the fuzzer's side (the device)
    int theirs = -1; // handed to the code under test
    socket_pair();
    ~socket_pair();
    socket_pair(const socket_pair&) = delete;
    socket_pair& operator=(const socket_pair&) = delete;
    // Sends every chunk as one message, then ends our sending side.
    void send_all(const split_stream& s);
};

// The reference decoder: the one-byte-at-a-time link_frame decoder of the
// link, run over the whole stream with a buffer of `cap` bytes.
struct ref_frame {
    std::vector<uint8_t> data; // the stored bytes (at most cap)
    size_t length = 0;
    bool overlong = false;
};
std::vector<ref_frame> reference_frames(const std::vector<uint8_t>& stream, size_t cap);

} // namespace fuzz
