// Files and folders by handle. A handle is an int, -1 for none. A folder
// handle confines what is opened through it: each name is one component
// inside that folder, and no open follows a symbolic link, so a walk from
// a folder handle can never leave it, whatever lies on the disk. On
// Windows a link is any reparse point (junctions too), a name of more than
// one component (a separator, a stream, "." or "..") is refused, and what
// was opened must have its final path directly in the folder's; a Windows
// handle above INT_MAX is refused (closed, and the open fails).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// Opens a folder the program itself names (links in its path are followed).
// The handle, or -1.
int folder_open(const std::filesystem::path& dir);

// Opens the folder `name` inside `dir`, creating it when missing. Fails on
// a symbolic link and on anything that is not a folder. The handle, or -1.
int folder_open_inside(int dir, const std::string& name);

// True when `name` inside `dir` exists and is something other than a
// regular file (a symbolic link, a folder, a device ...). The link itself
// is looked at, never what it names.
bool folder_holds_non_file(int dir, const std::string& name);

// Creates the file `name` inside `dir` for writing; it must not exist yet
// (a symbolic link counts as existing). The handle, or -1 with *existed
// (when not null) telling whether the name was taken.
int folder_create_file(int dir, const std::string& name, bool* existed);

// Opens `name` inside `dir` for writing, creating it when missing, and
// empties it. Refused (-1) unless it is a regular file with no other hard
// link: not a symbolic link, a device or a pipe (the open does not wait on
// one), and not a file linked in from elsewhere. The handle, or -1.
int folder_open_own_file(int dir, const std::string& name);

// Renames `from` to `to`, both inside `dir`, replacing `to`. false on failure.
bool folder_rename(int dir, const std::string& from, const std::string& to);

// Removes the file `name` inside `dir`; a failure is ignored.
void folder_remove(int dir, const std::string& name);

// Opens a file for reading. The handle, or -1.
int file_open_read(const std::filesystem::path& file);

// Reads up to n bytes, short only at the end of the file (interruptions
// are retried). Bytes read, or -1.
long file_read_full(int fd, void* buf, size_t n);

// Flushes what was written to the disk (for a folder: its entries). false
// on failure.
bool handle_sync(int fd);

// Closes the handle. false when the close reported an error (the handle
// is gone either way); -1 is ignored and gives true.
bool handle_close(int fd);

// 64 bits from the system's random source, or, when it cannot give them,
// a value that differs from the ones before in this process.
uint64_t unpredictable_u64();
