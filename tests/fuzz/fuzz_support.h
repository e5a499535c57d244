// What the fuzz programs share: the input read as a stream of choices, a
// check that ends the run with a message (libFuzzer keeps the input), a
// scratch folder, a byte stream cut into the reads a peer would deliver, a
// socket pair that keeps those cuts, and a device side that reads one socket
// after another on a thread kept for the whole run.
//
// Each input should cost what the code under test costs: a thread started
// per input or a folder walked through allocating iterators costs more
// than most inputs (the sanitizers map and unmap every thread's state, and
// each unmap stops every core the process ran on).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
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
// Calls f(name, type) for each entry of the open folder `dir` but "." and
// "..", reading it from the descriptor's position (a fresh one starts at
// the front) with a buffer on the stack; type is a DT_* value, DT_UNKNOWN
// resolved without following a link. False when the folder cannot be read.
template <class F>
bool for_each_entry(int dir, F&& f)
{
    alignas(dirent64) char buf[4096];
    for (;;) {
        const ssize_t n = getdents64(dir, buf, sizeof buf);
        if (n <= 0)
            return n == 0;
        for (ssize_t off = 0; off < n;) {
            const auto* d = reinterpret_cast<const dirent64*>(buf + off);
            off += d->d_reclen;
            const std::string_view name(d->d_name);
            if (name == "." || name == "..")
                continue;
            unsigned char type = d->d_type;
            struct stat sb;
            if (type == DT_UNKNOWN && fstatat(dir, d->d_name, &sb, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(sb.st_mode) ? DT_LNK : S_ISDIR(sb.st_mode) ? DT_DIR : S_ISREG(sb.st_mode) ? DT_REG : DT_UNKNOWN;
            f(d->d_name, type);
        }
    }
}

// Empties a folder (keeps the folder itself).
void clear_dir(const std::filesystem::path& dir);
// <scratch>/recv, created on the first call: the pushed-file root the
// connections under test are given.
const std::filesystem::path& scratch_push_root();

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

// The device's receiving side on a thread started once: read(fd) reads fd
// until its end of stream (or an error), keeping each message as it came;
// messages() waits for that end, at most `limit`, and ends the run when it
// does not come.
class message_reader {
public:
    message_reader();
    ~message_reader();
    message_reader(const message_reader&) = delete;
    message_reader& operator=(const message_reader&) = delete;
    void read(int fd);
    std::vector<std::vector<uint8_t>> messages(std::chrono::milliseconds limit = std::chrono::seconds(10));

private:
    void run();
    std::mutex mu_;
    std::condition_variable cv_;
    int fd_ = -1;
    bool reading_ = false, quit_ = false;
    std::vector<std::vector<uint8_t>> got_;
    std::thread thread_;
};

// Compares two images byte for byte outside a mask (true = the byte may
// differ), a memcmp per run of unmasked bytes.
class unmasked_compare {
public:
    explicit unmasked_compare(const std::vector<bool>& mask);
    // The first unmasked byte where `a` and `b` differ, or SIZE_MAX.
    size_t first_difference(const uint8_t* a, const uint8_t* b) const;

private:
    std::vector<std::pair<size_t, size_t>> runs_; // offset, length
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
