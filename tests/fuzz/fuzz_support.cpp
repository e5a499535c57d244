/*
 * Implements the shared fuzz helpers: cutting the input into a stream and its read boundaries, a
 * scratch folder and its clearing, a socket pair that keeps those boundaries, a device-side reader
 * thread, a masked comparison and the reference frame decoder. A stream from read_split_stream
 * goes out through socket_pair::send_all, whose shutdown gives message_reader the end of stream it
 * waits for before messages returns. The scratch folder is made on first use and removed at
 * process exit.
 */
#include "tests/fuzz/fuzz_support.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

#include "link/frame_codec.h"

namespace fuzz {

split_stream read_split_stream(input& in)
{
    split_stream s;
    // Between 0 and 16 cut lengths; with none, every piece is as long as the rest allows.
    std::vector<size_t> lengths(in.u8() % 17);
    for (size_t& l : lengths)
        l = in.u16();
    std::string_view rest = in.rest();
    s.bytes.assign(rest.begin(), rest.end());
    size_t off = 0, k = 0;
    while (off < s.bytes.size()) {
        size_t len = s.bytes.size() - off;
        // Lengths cycle, a zero or one reaching past the end takes the rest; e.g. lengths {3,0}
        // over 10 bytes give (0,3) then (3,7).
        if (!lengths.empty() && s.chunks.size() + 1 < split_stream::MAX_CHUNKS) {
            size_t want = lengths[k++ % lengths.size()];
            if (want > 0 && want < len)
                len = want;
        }
        // The cap applies even after the cycled lengths stop, so the rest still goes in pieces of
        // at most one read.
        if (len > split_stream::MAX_CHUNK_BYTES)
            len = split_stream::MAX_CHUNK_BYTES;
        s.chunks.emplace_back(off, len);
        off += len;
    }
    return s;
}

namespace {

struct scratch_holder {
    std::filesystem::path dir;
    scratch_holder()
    {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string tmpl = (base / "rovd-fuzz-XXXXXX").string();
        // mkdtemp fills the Xs in place, so the template string becomes the folder's name.
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = tmpl;
    }
    ~scratch_holder()
    {
        std::error_code ec;
        // The error code keeps removal at static destruction from throwing.
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

const std::filesystem::path& scratch_dir()
{
    // Function-local static: created on the first call, destroyed at process exit.
    static scratch_holder holder;
    return holder.dir;
}

namespace {

// Removes everything inside the open folder `dir` (links themselves, never
// what they point to).
void clear_open_dir(int dir)
{
    // Entries are removed while the folder is read: read it again from the
    // front until a pass removes nothing.
    for (bool removed = true; removed && lseek(dir, 0, SEEK_SET) == 0;) {
        removed = false;
        for_each_entry(dir, [&](const char* name, unsigned char type) {
            if (type != DT_DIR) {
                // Flag 0 removes a link itself rather than its target.
                removed = unlinkat(dir, name, 0) == 0 || removed;
                return;
            }
            // O_NOFOLLOW keeps the walk inside the folder even if a link replaced the entry since
            // it was read.
            const int sub = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                return;
            clear_open_dir(sub);
            ::close(sub);
            // Only an emptied subfolder can be removed; a failure leaves removed as it was, so an
            // entry that cannot go does not keep the passes running.
            removed = unlinkat(dir, name, AT_REMOVEDIR) == 0 || removed;
        });
    }
}

} // namespace

void clear_dir(const std::filesystem::path& dir)
{
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    clear_open_dir(fd);
    ::close(fd);
}

const std::filesystem::path& scratch_push_root()
{
    static const std::filesystem::path root = [] {
        std::filesystem::path r = scratch_dir() / "recv";
        std::filesystem::create_directories(r);
        return r;
    }();
    return root;
}

socket_pair::socket_pair()
{
    int sv[2];
    // SOCK_SEQPACKET keeps each send a separate message, so the cuts reach the reader unchanged.
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
        std::perror("socketpair");
        std::abort();
    }
    ours = sv[0];
    theirs = sv[1];
}

socket_pair::~socket_pair()
{
    if (ours >= 0)
        ::close(ours);
    if (theirs >= 0)
        ::close(theirs);
}

void socket_pair::send_all(const split_stream& s)
{
    for (const auto& [off, len] : s.chunks) {
        ssize_t r;
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
        do
            r = ::send(ours, s.bytes.data() + off, len, MSG_NOSIGNAL);
        while (r < 0 && errno == EINTR);
        FUZZ_CHECK(r == static_cast<ssize_t>(len), "a chunk did not go out whole");
    }
    ::shutdown(ours, SHUT_WR);
}

// thread_ is the last member declared, so the mutex, condition and flags exist before run starts.
message_reader::message_reader() : thread_([this] { run(); }) {}

message_reader::~message_reader()
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        quit_ = true;
    }
    cv_.notify_all();
    // Join waits for a read still in progress to reach its end of stream.
    thread_.join();
}

void message_reader::read(int fd)
{
    {
        std::lock_guard<std::mutex> lock(mu_);
        // One socket at a time: got_ would be overwritten by a second one.
        FUZZ_CHECK(!reading_, "a socket handed over while the last one is still read");
        fd_ = fd;
        got_.clear();
        reading_ = true;
    }
    cv_.notify_all();
}

std::vector<std::vector<uint8_t>> message_reader::messages(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate guards against spurious wakeups and a reading already done before this call.
    FUZZ_CHECK(cv_.wait_for(lock, limit, [this] { return !reading_; }), "the socket's end of stream never came");
    return std::move(got_);
}

void message_reader::run()
{
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        cv_.wait(lock, [this] { return reading_ || quit_; });
        if (quit_)
            return;
        const int fd = fd_;
        std::vector<std::vector<uint8_t>> got;
        // The lock is released during recv so read, messages and the destructor are not blocked.
        lock.unlock();
        uint8_t b[256];
        for (;;) {
            // On a seqpacket socket each recv returns one message; zero is the peer's shutdown.
            const ssize_t n = recv(fd, b, sizeof b, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got.emplace_back(b, b + n);
        }
        lock.lock();
        got_ = std::move(got);
        reading_ = false;
        cv_.notify_all();
    }
}

unmasked_compare::unmasked_compare(const std::vector<bool>& mask)
{
    // Collects runs of false; e.g. mask {T,F,F,T,F} gives runs (1,2) and (4,1).
    for (size_t i = 0; i < mask.size();) {
        if (mask[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < mask.size() && !mask[j])
            ++j;
        runs_.emplace_back(i, j - i);
        i = j;
    }
}

size_t unmasked_compare::first_difference(const uint8_t* a, const uint8_t* b) const
{
    // memcmp finds the differing run cheaply; the byte scan then locates the exact index. Both
    // images must hold at least mask.size() bytes.
    for (const auto& [off, len] : runs_)
        if (std::memcmp(a + off, b + off, len) != 0)
            for (size_t i = off; i < off + len; ++i)
                if (a[i] != b[i])
                    return i;
    return SIZE_MAX;
}

std::vector<ref_frame> reference_frames(const std::vector<uint8_t>& stream, size_t cap)
{
    std::vector<ref_frame> frames;
    // At least one byte is allocated even when cap is zero.
    std::unique_ptr<uint8_t[]> buf(new uint8_t[cap ? cap : 1]);
    link_frame_decoder dec(buf.get(), cap);
    for (uint8_t b : stream) {
        if (!dec.feed(b))
            continue;
        ref_frame f;
        f.length = dec.length();
        f.overlong = dec.overlong();
        // A frame longer than cap keeps only its first cap bytes; e.g. length 100 with cap 32
        // stores 32.
        f.data.assign(buf.get(), buf.get() + (f.length < cap ? f.length : cap));
        frames.push_back(std::move(f));
    }
    return frames;
}

} // namespace fuzz
