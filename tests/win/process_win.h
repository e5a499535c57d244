// What the Windows halves of test_process.cpp and spawned_program.cpp
// share: text to UTF-16, a command line the child's C runtime splits back
// into the same words, and a job object that kills the child's whole tree.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport::win {

std::wstring widen(const std::string& utf8);
std::string narrow(const wchar_t* text, size_t n);

// The words quoted as CommandLineToArgvW and the C runtime read them.
std::wstring command_line(const std::vector<std::string>& argv);

// A job that ends every process in it when its last handle closes (so a
// test that ends early leaves no child behind). Null when it cannot be made.
HANDLE make_kill_on_close_job();

// Starts argv[0] with the standard streams on the given (inheritable)
// handles, `environment` (a CreateProcessW block, or null for this
// process's own), in a process group of its own (so it can be sent
// Ctrl-Break) and inside `job`. *child gets its process handle and id (the
// thread handle is closed). false when it could not be started.
bool start_child(const std::vector<std::string>& argv, HANDLE in, HANDLE out, HANDLE err, std::wstring* environment,
                 HANDLE job, PROCESS_INFORMATION* child);

} // namespace testsupport::win
