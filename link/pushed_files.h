// Files a device pushes on its command-link connection with codes 8, 9 and
// 10. Each message is answered with push_ack: 5 raw bytes (code 0x8008,
// 0x8009 or 0x800A little-endian, then the result byte 1 or 0), no frame.
// Files land below <data folder>/recv, or nowhere: the folders are walked
// from a descriptor of that root, one component at a time, never following
// a symbolic link, and the file is written to a temporary in its final
// folder and renamed there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "link/link_conn.h"

constexpr size_t PUSH_ACK_SIZE = 5;
constexpr uint32_t PUSH_BUFFER_MAX = 2u * 1024 * 1024; // bytes held before they are written

// The file being received on one connection. Each connection owns one, so
// pushes on two connections never mix.
struct pushed_file_state {
    bool active = false;      // a start was accepted and no end came yet
    uint32_t capacity = 0;    // bytes held before a write: the announced size, at most PUSH_BUFFER_MAX
    uint32_t announced = 0;   // file size from the start message
    uint64_t received = 0;    // file bytes accepted so far
    uint32_t buffered = 0;    // bytes in the buffer not yet written
    uint32_t flag = 0;        // flag word of the start message (kept, not used)
    std::string name;         // the path as the device gave it (UTF-8)
    // Where it is stored: the safe components below the root, the last one
    // the file name.
    std::vector<std::string> parts;
    // Grows with the bytes that actually arrived (never sized from the
    // announcement, which a device may set to anything); released once the
    // file is complete.
    std::vector<uint8_t> buffer;
    bool buffer_live = false;
    bool write_failed = false;
    int dir_fd = -1;          // the file's folder, opened along the walk from the root
    int temp_fd = -1;         // the file is written to a temporary in that folder
    std::string temp;         // its name there; renamed over the file when complete

    pushed_file_state() = default;
    ~pushed_file_state() { reset(); }
    pushed_file_state(const pushed_file_state&) = delete;
    pushed_file_state& operator=(const pushed_file_state&) = delete;
    // Back to "no push": an unfinished file's temporary is removed, so an
    // earlier file of that name stays as it was.
    void reset();
};

// Root of the pushed files of a connection with these options: their
// pushed_root, or <data_folder()>/recv when that is empty (an empty path
// when there is no data folder).
std::filesystem::path push_root(const link_options& options);

// Splits the device's name on '/' and '\' into components below the root:
// empty and "." parts dropped, each part made one safe component. A ".."
// part or an empty result gives false. Names only: whether the components
// stay below the root on the file system is checked by push_make_folders.
bool push_split_name(std::string_view name, std::vector<std::string>* parts);

// The handlers; `data` is the payload behind its code. Each answers with its
// push_ack through conn.send_raw and returns that send's result.
int push_on_start(pushed_file_state& st, const uint8_t* data, size_t len, link_conn& conn, const link_running* running);
int push_on_data(pushed_file_state& st, const uint8_t* data, size_t len, link_conn& conn, const link_running* running);
int push_on_end(pushed_file_state& st, link_conn& conn, const link_running* running);

// Serves one received payload (code 8, 9 or 10 with its data) on `conn`.
int push_dispatch(pushed_file_state& st, const uint8_t* payload, size_t len, link_conn& conn,
                  const link_running* running);

// Walks st.parts from a descriptor of `root`: each folder is created when
// missing and opened with O_NOFOLLOW | O_DIRECTORY, so a symbolic link (or a
// file) anywhere along the way ends the walk. The final folder's descriptor
// goes into st.dir_fd. The file name itself must not name a symbolic link or
// a folder. 1, or -1.
int push_make_folders(pushed_file_state& st, const std::filesystem::path& root);
// Appends the bytes to the push's temporary file (created in st.dir_fd on
// the first write, so a second push of a name never adds to the first).
// 1, or -1 when it cannot be created or written.
int push_append_file(pushed_file_state& st, const uint8_t* bytes, size_t count);
// Flushes the temporary file to disk, closes it and renames it over the
// file within st.dir_fd. 1, or -1.
int push_commit_file(pushed_file_state& st);
// At the end message: 1 when nothing is left to write (the normal case) or an
// announced empty file was created, -1 when the received size differs from
// the announced one or the write fails.
int push_flush_file(pushed_file_state& st);
