#include "tests/fuzz/fuzz_support.h"

#include <cerrno>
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
    std::vector<size_t> lengths(in.u8() % 17);
    for (size_t& l : lengths)
        l = in.u16();
    std::string_view rest = in.rest();
    s.bytes.assign(rest.begin(), rest.end());
    size_t off = 0, k = 0;
    while (off < s.bytes.size()) {
        size_t len = s.bytes.size() - off;
        if (!lengths.empty() && s.chunks.size() + 1 < split_stream::MAX_CHUNKS) {
            size_t want = lengths[k++ % lengths.size()];
            if (want > 0 && want < len)
                len = want;
        }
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
        if (!mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        dir = tmpl;
    }
    ~scratch_holder()
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace

const std::filesystem::path& scratch_dir()
{
    static scratch_holder holder;
    return holder.dir;
}

void clear_dir(const std::filesystem::path& dir)
{
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec))
        std::filesystem::remove_all(e.path(), ec);
}

socket_pair::socket_pair()
{
    int sv[2];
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
        do
            r = ::send(ours, s.bytes.data() + off, len, MSG_NOSIGNAL);
        while (r < 0 && errno == EINTR);
        FUZZ_CHECK(r == static_cast<ssize_t>(len), "a chunk did not go out whole");
    }
    ::shutdown(ours, SHUT_WR);
}

std::vector<ref_frame> reference_frames(const std::vector<uint8_t>& stream, size_t cap)
{
    std::vector<ref_frame> frames;
    std::unique_ptr<uint8_t[]> buf(new uint8_t[cap ? cap : 1]);
    link_frame_decoder dec(buf.get(), cap);
    for (uint8_t b : stream) {
        if (!dec.feed(b))
            continue;
        ref_frame f;
        f.length = dec.length();
        f.overlong = dec.overlong();
        f.data.assign(buf.get(), buf.get() + (f.length < cap ? f.length : cap));
        frames.push_back(std::move(f));
    }
    return frames;
}

} // namespace fuzz
