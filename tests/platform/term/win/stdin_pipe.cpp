/*
 * Swaps the process's standard input handle for the read end of an anonymous pipe. The old handle
 * value is kept in saved_ and the write end in writer_. The destructor restores saved_ and closes
 * the reader only if the swap took.
 */
#include "tests/platform/term/stdin_pipe.h"

#include <windows.h>

#include <cstdint>

namespace {

// Handles live in the long long fields of the shared header; the round trip through intptr_t keeps
// the pointer-sized value.
HANDLE as_handle(long long v)
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(v));
}

long long as_value(HANDLE h)
{
    return static_cast<long long>(reinterpret_cast<intptr_t>(h));
}

} // namespace

stdin_pipe::stdin_pipe()
{
    saved_ = as_value(GetStdHandle(STD_INPUT_HANDLE));
    HANDLE reader = nullptr, writer = nullptr;
    if (!CreatePipe(&reader, &writer, nullptr, 0))
        return;
    writer_ = as_value(writer);
    ok_ = SetStdHandle(STD_INPUT_HANDLE, reader) != 0;
}

stdin_pipe::~stdin_pipe()
{
    close_writer();
    const HANDLE reader = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, as_handle(saved_));
    // When ok_ is false, the current handle is still the original input, which must not be closed.
    if (ok_)
        CloseHandle(reader);
}

bool stdin_pipe::write(std::string_view bytes)
{
    DWORD n = 0;
    // A short write counts as failure, so callers get true only when every byte went in.
    return writer_ != -1 && WriteFile(as_handle(writer_), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) &&
           n == bytes.size();
}

void stdin_pipe::close_writer()
{
    if (writer_ != -1)
        CloseHandle(as_handle(writer_));
    writer_ = -1;
}
