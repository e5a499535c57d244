#include "link/pushed_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "link/link_payload.h"
#include "platform/files/files.h"
#include "platform/files/handles.h"

namespace fs = std::filesystem;

namespace {

constexpr int TEMP_NAME_TRIES = 16;

int send_ack(link_conn& conn, uint32_t code, bool ok, const link_running* running)
{
    uint8_t ack[PUSH_ACK_SIZE];
    link_put_u32(ack, code);
    ack[4] = ok ? 1 : 0;
    return conn.send_raw(ack, sizeof ack, running);
}

void close_fd(int* fd)
{
    handle_close(*fd);
    *fd = -1;
}

// Writes what the buffer holds; a failure is remembered for the acks.
void write_buffered(pushed_file_state& st)
{
    if (st.buffered > 0 && push_append_file(st, st.buffer.data(), st.buffered) != 1)
        st.write_failed = true;
    st.buffered = 0;
    st.buffer.clear();
}

void release_buffer(pushed_file_state& st)
{
    std::vector<uint8_t>().swap(st.buffer);
    st.buffer_live = false;
}

// Adds a chunk to the buffer, growing it with what arrived, never past the
// push's capacity (the caller has written the buffer out when it would).
bool buffer_chunk(pushed_file_state& st, const uint8_t* bytes, uint32_t n)
{
    if (n == 0)
        return true; // an empty chunk (an empty file's only one) adds nothing
    try {
        const size_t need = static_cast<size_t>(st.buffered) + n;
        if (need > st.buffer.capacity())
            st.buffer.reserve(std::min<size_t>(std::max(need, st.buffer.capacity() * 2), st.capacity));
        st.buffer.insert(st.buffer.end(), bytes, bytes + n);
    } catch (const std::bad_alloc&) {
        return false;
    }
    st.buffered += n;
    return true;
}

// A fresh name for the temporary file: hidden, random, never a device's name.
std::string temp_name()
{
    const uint64_t r = unpredictable_u64();
    char buf[40];
    std::snprintf(buf, sizeof buf, ".push-%016llx.part", static_cast<unsigned long long>(r));
    return buf;
}

} // namespace

void pushed_file_state::reset()
{
    close_fd(&temp_fd);
    if (!temp.empty() && dir_fd >= 0)
        folder_remove(dir_fd, temp);
    temp.clear();
    close_fd(&dir_fd);
    active = buffer_live = write_failed = false;
    capacity = announced = buffered = flag = 0;
    received = 0;
    name.clear();
    parts.clear();
    std::vector<uint8_t>().swap(buffer);
}

fs::path push_root(const link_options& options)
{
    if (!options.pushed_root.empty())
        return options.pushed_root;
    fs::path data = data_folder();
    return data.empty() ? fs::path() : data / "recv";
}

bool push_split_name(std::string_view name, std::vector<std::string>* parts)
{
    std::vector<std::string> out;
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
        out.push_back(sanitize_file_component(part));
    }
    if (out.empty())
        return false;
    *parts = std::move(out);
    return true;
}

int push_make_folders(pushed_file_state& st, const fs::path& root)
{
    close_fd(&st.dir_fd);
    if (root.empty() || st.parts.empty())
        return -1;
    // The root is the tool's own folder; only what lies below it comes from
    // the device.
    std::error_code ec;
    fs::create_directories(root, ec);
    // Each folder below is opened inside the one before without following
    // a link, so the walk can never leave the root.
    int dir = folder_open(root);
    for (size_t i = 0; dir >= 0 && i + 1 < st.parts.size(); ++i) {
        int next = folder_open_inside(dir, st.parts[i]);
        handle_close(dir);
        dir = next;
    }
    if (dir < 0)
        return -1;
    // The rename would replace a link by the file rather than write through
    // it, but a push aimed at a link is refused all the same.
    if (folder_holds_non_file(dir, st.parts.back())) {
        handle_close(dir);
        return -1;
    }
    st.dir_fd = dir;
    return 1;
}

int push_append_file(pushed_file_state& st, const uint8_t* bytes, size_t count)
{
    if (st.temp_fd < 0) {
        if (st.dir_fd < 0)
            return -1;
        for (int i = 0; i < TEMP_NAME_TRIES && st.temp_fd < 0; ++i) {
            std::string t = temp_name();
            bool existed = false;
            int fd = folder_create_file(st.dir_fd, t, &existed);
            if (fd >= 0) {
                st.temp_fd = fd;
                st.temp = std::move(t);
            } else if (!existed) {
                return -1;
            }
        }
        if (st.temp_fd < 0)
            return -1;
    }
    return count == 0 || write_all(st.temp_fd, bytes, count) ? 1 : -1;
}

int push_commit_file(pushed_file_state& st)
{
    if (st.temp_fd < 0 && push_append_file(st, nullptr, 0) != 1)
        return -1;
    // On disk before it takes the file's name, as every replaced file.
    bool ok = handle_sync(st.temp_fd);
    ok = handle_close(st.temp_fd) && ok;
    st.temp_fd = -1;
    ok = ok && folder_rename(st.dir_fd, st.temp, st.parts.back());
    if (!ok) {
        folder_remove(st.dir_fd, st.temp);
        st.temp.clear();
        return -1;
    }
    st.temp.clear();
    (void)handle_sync(st.dir_fd); // the rename itself; the file is in place either way
    return 1;
}

int push_on_start(pushed_file_state& st, const uint8_t* data, size_t len, link_conn& conn,
                  const link_running* running)
{
    st.reset(); // a new start abandons an unfinished push
    file_start_payload p;
    // A path field without its terminator names no file we could store.
    bool ok = file_start_decode(data, len, &p) && p.terminated && push_split_name(p.path, &st.parts);
    if (ok) {
        st.active = true;
        st.name.assign(p.path);
        st.flag = p.flag;
        st.announced = p.size;
        // Only the limit of what is held before a write; nothing is
        // allocated until bytes arrive.
        st.capacity = std::min(p.size, PUSH_BUFFER_MAX);
        st.buffer_live = true;
        ok = push_make_folders(st, push_root(conn.options())) == 1;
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
        if (!buffer_chunk(st, bytes, n))
            st.write_failed = true;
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
