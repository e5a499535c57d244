/*
 * Swaps standard input for the read end of a new pipe and keeps a duplicate of the original in
 * saved_, which the destructor puts back. The write end stays in writer_ for write and
 * close_writer.
 */
#include "tests/platform/term/stdin_pipe.h"

#include <unistd.h>

stdin_pipe::stdin_pipe()
{
    int fds[2];
    saved_ = dup(STDIN_FILENO);
    // If dup or pipe fails, ok_ stays false and writer_ stays -1, so write returns false.
    if (saved_ < 0 || pipe(fds) != 0)
        return;
    ok_ = dup2(fds[0], STDIN_FILENO) == STDIN_FILENO;
    close(fds[0]);
    writer_ = fds[1];
}

stdin_pipe::~stdin_pipe()
{
    close_writer();
    if (saved_ >= 0) {
        dup2(static_cast<int>(saved_), STDIN_FILENO);
        close(static_cast<int>(saved_));
    }
}

bool stdin_pipe::write(std::string_view bytes)
{
    return writer_ >= 0 && ::write(static_cast<int>(writer_), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void stdin_pipe::close_writer()
{
    if (writer_ >= 0)
        close(static_cast<int>(writer_));
    writer_ = -1;
}
