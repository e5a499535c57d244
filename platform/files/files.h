// Program folder, data folder, atomic file replace and file-name sanitising.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace fs = std::filesystem;

// The folder of the running executable (/proc/self/exe; on Windows
// GetModuleFileNameW).
fs::path program_folder();

// The data folder: "dezavidadeze" beside the executable, or, when that cannot
// be written or the executable is installed under /usr, /bin or /sbin,
// $XDG_DATA_HOME/<program>/dezavidadeze. On Windows the installed programs'
// folders are those under %ProgramFiles% (and its 32-bit and 64-bit
// forms) and %SystemRoot%, and the fallback is
// %LOCALAPPDATA%\<program>\dezavidadeze. Created on first use.
// Returns an empty path when neither can be created. The programs resolve it
// once at start-up and hand it to the windows that use it.
fs::path data_folder();
// The same rule for a given program folder (data_folder() uses the
// executable's); tests give it a folder that cannot be written.
fs::path data_folder_for(const fs::path& program_dir);
// A data folder handed down (the one data_folder() chose, or a test's),
// created again when missing; an empty path when it is empty or cannot be
// made or written.
fs::path data_folder_at(const fs::path& folder);
// The program name used for the fallback folder (default "rovd_route").
void set_program_name(std::string_view name);

// Writes all `size` bytes to the descriptor (a handle of handles.h on
// Windows), going on after short writes and interruptions. false on any
// other failure.
bool write_all(int fd, const void* data, size_t size);

// Writes the bytes to a temporary file in the target's folder and renames it
// over the target. 1 on success, -1 on any failure (the old file is kept).
// A replaced file keeps its mode and, where the process may, its owner and
// group; a new one is made with `new_file_mode` less the umask (0600 for a
// file that holds passwords). On Windows a file has no mode: a replaced
// file keeps its read-only and hidden attributes and, when its access list
// does not follow its folder's, that list; a new file takes its folder's
// list, and a new private one gets a list of its own that lets in only its
// owner, the system and the administrators. The rename there is
// MoveFileExW, written through; it fails on a file another program holds
// open without sharing it.
constexpr unsigned FILE_MODE_PRIVATE = 0600;
constexpr unsigned FILE_MODE_SHARED = 0666;
int atomic_replace(const fs::path& target, const void* data, size_t size, unsigned new_file_mode = FILE_MODE_SHARED);

// Reads a whole file, at most `limit` bytes. false when it cannot be opened
// or read.
bool read_file_bytes(const fs::path& file, std::string* out, size_t limit = SIZE_MAX);

// Makes one safe file-name component from a name that came from outside:
// '/', '\\', NUL and control characters become '_', a name that is empty,
// "." or ".." becomes "_". Never returns a path separator. On Windows also
// the characters it keeps out of names (: * ? " < > |) become '_', a
// trailing dot or blank (which it would drop) becomes '_', and a device
// name (CON, NUL, COM1 ..., with or without an extension) gets a '_' in
// front.
std::string sanitize_file_component(std::string_view name);

// A path from UTF-8 text (a file dialog's answer, a name the user typed) and
// a path's UTF-8 text. A narrow string given to std::filesystem is read in
// the ANSI code page on Windows, which cannot hold every name: names that
// come from or go to the user pass through these.
fs::path utf8_path(std::string_view utf8);
std::string path_utf8(const fs::path& p);

// True when `p` (after lexical normalisation) lies inside `root`.
bool path_within(const fs::path& root, const fs::path& p);
