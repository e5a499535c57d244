/*
 * Standard input and the terminal on POSIX. read_line_without_echo clears ECHO, puts
 * restore_tty_and_die on the four quit signals, reads through read_line_kept, then restores the
 * terminal and the earlier handlers. g_saved_tty is filled before g_tty_quiet is raised, so the
 * handler never restores settings that were not saved.
 */
#include "platform/term/terminal.h"
#include "platform/term/line_input.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

int descriptor(std_stream s)
{
    switch (s) {
    case std_stream::in:
        return STDIN_FILENO;
    case std_stream::out:
        return STDOUT_FILENO;
    case std_stream::err:
        break;
    }
    // err and any value outside the enum map to standard error.
    return STDERR_FILENO;
}

// The terminal's settings while echo is off, for a signal that ends the
// program at the prompt: the shell must not be left without echo.
termios g_saved_tty {};
volatile std::sig_atomic_t g_tty_quiet = 0;

void restore_tty_and_die(int sig)
{
    if (g_tty_quiet)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_saved_tty);
    // Resetting to the default action and raising again ends the process by the same signal, after
    // the terminal is restored.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

bool is_terminal(std_stream s)
{
    return ::isatty(descriptor(s)) == 1;
}

int stdin_wait_readable(int ms)
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const int r = poll(&p, 1, ms);
    // A poll cut short by a signal reports 0, like a timeout.
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    return r > 0 ? 1 : 0;
}

long stdin_read(void* buf, size_t cap)
{
    const ssize_t n = ::read(STDIN_FILENO, buf, cap);
    if (n < 0)
        return errno == EINTR ? STDIN_INTERRUPTED : -1;
    return static_cast<long>(n);
}

bool read_line_without_echo(const std::function<void()>& show_prompt, char* buf, size_t cap, size_t* len)
{
    termios old {};
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    constexpr int quit_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    struct sigaction before[4] {};
    if (tty) {
        g_saved_tty = old;
        g_tty_quiet = 1;
        struct sigaction die {};
        die.sa_handler = restore_tty_and_die;
        sigemptyset(&die.sa_mask);
        for (size_t k = 0; k < 4; ++k)
            sigaction(quit_signals[k], &die, &before[k]);
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    if (show_prompt)
        show_prompt();
    const bool ended = read_line_kept(buf, cap, len);
    if (tty) {
        // TCSADRAIN applies the old settings once pending output has been written.
        tcsetattr(STDIN_FILENO, TCSADRAIN, &old);
        g_tty_quiet = 0;
        for (size_t k = 0; k < 4; ++k)
            sigaction(quit_signals[k], &before[k], nullptr);
    }
    return ended;
}
