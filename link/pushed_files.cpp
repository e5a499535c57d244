#include "link/pushed_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "link/link_payload.h"
#include "platform/files/files.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_root_lock;
fs::path g_root_override;

int send_ack(link_conn& conn, uint32_t code, bool ok, const link_running* running)
{
    uint8_t ack[PUSH_ACK_SIZE];
    link_put_u32(ack, code);
    ack[4] = ok ? 1 : 0;
    return conn.send_raw(ack, sizeof ack, running);
}

bool write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes what the buffer holds; a failure is remembered for the acks.
void write_buffered(pushed_file_state& st)
{
    if (push_append_file(st, st.buffer.data(), st.buffered) != 1)
        st.write_failed = true;
    st.buffered = 0;
}

void release_buffer(pushed_file_state& st)
{
    std::vector<uint8_t>().swap(st.buffer);
    st.buffer_live = false;
}

} // namespace

void pushed_file_state::reset()
{
    if (temp_fd >= 0)
        ::close(temp_fd);
    temp_fd = -1;
    if (!temp.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
    }
    temp.clear();
    active = buffer_live = write_failed = false;
    capacity = announced = buffered = flag = 0;
    received = 0;
    name.clear();
    file.clear();
    std::vector<uint8_t>().swap(buffer);
}

void push_set_root(const fs::path& root)
{
    std::lock_guard<std::mutex> g(g_root_lock);
    g_root_override = root;
}

fs::path push_root()
{
    {
        std::lock_guard<std::mutex> g(g_root_lock);
        if (!g_root_override.empty())
            return g_root_override;
    }
    fs::path data = data_folder();
    return data.empty() ? fs::path() : data / "recv";
}

bool push_resolve_path(const fs::path& root, std::string_view name, fs::path* out)
{
    if (root.empty())
        return false;
    fs::path rel;
    size_t i = 0;
    while (i <= name.size()) {
        size_t j = name.find_first_of("/\\", i);
        if (j == std::string_view::npos)
            j = name.size();
        std::string_view part = name.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
            return false;
        rel /= sanitize_file_component(part);
    }
    if (rel.empty())
        return false;
    fs::path full = root / rel;
    if (!path_within(root, full))
        return false;
    *out = full;
    return true;
}

int push_make_folders(const pushed_file_state& st)
{
    if (st.file.empty())
        return -1;
    std::error_code ec;
    fs::create_directories(st.file.parent_path(), ec);
    return !ec && fs::is_directory(st.file.parent_path(), ec) ? 1 : -1;
}

int push_append_file(pushed_file_state& st, const uint8_t* bytes, size_t count)
{
    if (st.temp_fd < 0) {
        if (st.file.empty())
            return -1;
        std::string tmpl = (st.file.parent_path() / ("." + st.file.filename().string() + ".part-XXXXXX")).string();
        int fd = mkostemp(tmpl.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        fchmod(fd, 0644);
        st.temp_fd = fd;
        st.temp = tmpl;
    }
    return write_all(st.temp_fd, bytes, count) ? 1 : -1;
}

int push_commit_file(pushed_file_state& st)
{
    if (st.temp_fd < 0 && push_append_file(st, nullptr, 0) != 1)
        return -1;
    int rc = ::close(st.temp_fd);
    st.temp_fd = -1;
    std::error_code ec;
    if (rc == 0)
        fs::rename(st.temp, st.file, ec);
    if (rc != 0 || ec) {
        fs::remove(st.temp, ec);
        st.temp.clear();
        return -1;
    }
    st.temp.clear();
    return 1;
}

int push_on_start(pushed_file_state& st, const uint8_t* data, size_t len, link_conn& conn,
                  const link_running* running)
{
    st.reset(); // a new start abandons an unfinished push
    file_start_payload p;
    fs::path file;
    // A path field without its terminator names no file we could store.
    bool ok = file_start_decode(data, len, &p) && p.terminated && push_resolve_path(push_root(), p.path, &file);
    if (ok) {
        st.active = true;
        st.name.assign(p.path);
        st.file = file;
        st.flag = p.flag;
        st.announced = p.size;
        st.capacity = std::min(p.size, PUSH_BUFFER_MAX);
        ok = push_make_folders(st) == 1;
    }
    if (ok) {
        try {
            st.buffer.resize(st.capacity);
            st.buffer_live = true;
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    if (!ok)
        st.reset();
    return send_ack(conn, LINK_RSP_FILE_START, ok, running);
}

int push_on_data(pushed_file_state& st, const uint8_t* data, size_t len, link_conn& conn,
                 const link_running* running)
{
    const uint8_t* bytes = nullptr;
    uint32_t n = 0;
    bool accepted = st.active && st.buffer_live && file_data_decode(data, len, &bytes, &n) &&
                    st.received + n <= st.announced;
    bool complete = false;
    if (accepted) {
        if (st.capacity - st.buffered < n)
            write_buffered(st);
        if (n > 0) // an announced empty file has no buffer to copy into
            std::memcpy(st.buffer.data() + st.buffered, bytes, n);
        st.buffered += n;
        st.received += n;
        if (st.received == st.announced) {
            write_buffered(st);
            release_buffer(st);
            if (!st.write_failed && push_commit_file(st) != 1)
                st.write_failed = true;
            complete = !st.write_failed;
        }
    }
    // Chunks that do not complete the file are acknowledged with 0: the
    // devices expect exactly that.
    return send_ack(conn, LINK_RSP_FILE_DATA, complete, running);
}

int push_flush_file(pushed_file_state& st)
{
    if (!st.active)
        return -1;
    if (!st.buffer_live)
        return st.write_failed ? -1 : 1;
    if (st.received != st.announced)
        return -1; // the buffered rest is dropped with the state
    // Only an announced empty file gets here: create it.
    if (push_make_folders(st) != 1)
        return -1;
    return push_commit_file(st);
}

int push_on_end(pushed_file_state& st, link_conn& conn, const link_running* running)
{
    bool ok = push_flush_file(st) == 1;
    st.reset();
    return send_ack(conn, LINK_RSP_FILE_END, ok, running);
}

int push_dispatch(pushed_file_state& st, const uint8_t* payload, size_t len, link_conn& conn,
                  const link_running* running)
{
    uint32_t code = link_payload_code(payload, len);
    const uint8_t* data = payload + LINK_CODE_SIZE;
    size_t n = len >= LINK_CODE_SIZE ? len - LINK_CODE_SIZE : 0;
    switch (code) {
    case LINK_CMD_FILE_START:
        return push_on_start(st, data, n, conn, running);
    case LINK_CMD_FILE_DATA:
        return push_on_data(st, data, n, conn, running);
    case LINK_CMD_FILE_END:
        return push_on_end(st, conn, running);
    default:
        return -1;
    }
}
