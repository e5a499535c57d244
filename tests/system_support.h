// What tests need of the system beyond the product's own platform layer:
// whether file modes are the POSIX ones, whether the test runs with the
// rights to ignore them, and a limit on the size of files written.
#pragma once

#include <cstddef>
#include <cstdint>

namespace testsupport {

// True where a file's permission bits are POSIX modes that the system
// enforces and reports back as set (not on Windows, which keeps only a
// read-only flag).
bool posix_file_modes();

// True when the test runs with the rights to ignore file modes (root).
bool running_privileged();

// Whether this process can make symbolic links (std::filesystem's
// create_symlink): always on POSIX; on Windows only where the run-time
// implements them and the account may (tried once in a temporary folder).
bool symbolic_links_supported();

// Whether `fd` names an open descriptor (on Windows: an open socket).
bool descriptor_open(int fd);
// Whether descriptors are numbered from 0 as on POSIX (standard input);
// false on Windows, where no socket is 0.
bool system_has_descriptor_zero();
// Makes sure descriptor 0 is open (the null device when it was free), for
// tests of code that must never close it. true when it is open.
bool hold_descriptor_zero();

// A connected pair of stream sockets, for a test that plays the peer of a
// connection on one end: a socketpair(2) on POSIX, a loopback TCP
// connection on Windows (which has no socket pairs). false when none could
// be made.
bool stream_socket_pair(int* ours, int* theirs);

// The receive and send time-outs set on a socket, in milliseconds (0: none).
// false when the system would not say.
bool socket_timeouts_ms(int sock, int* receive_ms, int* send_ms);

// What tells an open socket from whatever later takes its number: the
// inode on POSIX, the local address and port on Windows (the sockets of
// stream_socket_pair are loopback TCP there). false when `sock` names no
// open socket.
bool socket_identity(int sock, uint64_t* id);

// How many descriptors this process has open (/proc/self/fd; on Windows
// its kernel handles), for checks that connections leave none behind.
size_t open_descriptor_count();

// Sets the environment variable `name` of this process to `value`, or
// removes it when `value` is null.
void set_environment(const char* name, const char* value);

// The largest resident size, in KiB, of any child process this process has
// waited for (getrusage of the children); -1 when that failed.
// children_peak_kept() is false where the system keeps no such figure
// (Windows); the test then skips what needs it.
long children_peak_kib();
bool children_peak_kept();

// While it lives, every file this process writes is limited to `bytes`: a
// write past it fails (SIGXFSZ is ignored, so the write reports the error
// instead of ending the process). active() is false where the system has
// no such limit (Windows); the test then skips what needs it.
class file_size_limit {
public:
    explicit file_size_limit(uint64_t bytes);
    ~file_size_limit();
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
    uint64_t old_soft_ = 0;
};

} // namespace testsupport
