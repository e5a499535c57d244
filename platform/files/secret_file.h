// Whether a file that holds a secret (a password) is its owner's alone,
// looked at before it is read, as ssh looks at a private key.
#pragma once

#include <filesystem>
#include <string>

struct secret_file_readers {
    bool looked = false; // the file's rights could be read (it exists)
    bool others = false; // someone besides its owner may read it
    // What lets them, for the message: "mode 0644" on POSIX; on Windows
    // "its access list lets Everyone read it" and the like.
    std::string how;
    // The command that makes the file its owner's alone, for the message,
    // naming the file as `shown_name`: "chmod 600 FILE" on POSIX, an icacls
    // line on Windows.
    std::string remedy;
};

// On POSIX: any group or others bit of the file's mode (links followed).
// On Windows, where a file has no mode: its access list lets someone read
// it other than its owner, the user running the program, the system
// (LocalSystem) and the administrators (an entry that allows reading, or
// reading by a generic right, to anyone else; a file with no access list at
// all lets everyone in). Entries that deny are not weighed against it: a
// list that lets another read is refused even where a later entry denies.
secret_file_readers secret_file_readers_of(const std::filesystem::path& file, const std::string& shown_name);
