// The stop request on Windows: console control events, delivered by the
// system on a thread of their own. Ctrl-C is the interrupt; closing the
// console window, logging off and shutting down are requests to terminate;
// Ctrl-Break (what another program sends a console group to stop it,
// GenerateConsoleCtrlEvent) counts as both. No call is interrupted by a
// control event, so calls always carry on (STOP_RESUMES_CALLS is moot).
#include "platform/term/stop_request.h"
#include "platform/term/win/console_output.h"

#include <windows.h>

#include <atomic>

namespace {

std::atomic<int> g_stop{0};
std::atomic<unsigned> g_watched{0};
// Set while no scope lives, so that a close that came during the last one
// is let go on as soon as it ends.
HANDLE scope_ended()
{
    static const HANDLE e = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    return e;
}

// After a close, logoff or shutdown event the system ends the process as
// soon as the handler returns (and after some five seconds in any case):
// the handler waits, a bounded time, for the program to leave the scope.
constexpr DWORD CLOSE_GRACE_MS = 4000;

unsigned kind_of(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return STOP_ON_INTERRUPT;
    case CTRL_BREAK_EVENT:
        return STOP_ON_INTERRUPT | STOP_ON_TERMINATION;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        return STOP_ON_TERMINATION;
    default:
        return 0;
    }
}

BOOL WINAPI on_control(DWORD event)
{
    if ((kind_of(event) & g_watched.load()) == 0)
        return FALSE; // the handlers before ours (and the system's) decide
    g_stop.store(1);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        if (scope_ended())
            WaitForSingleObject(scope_ended(), CLOSE_GRACE_MS);
        console_output_restore(); // the system ends the process once we return
    }
    return TRUE;
}

} // namespace

struct stop_request_scope::saved {
    unsigned watched_before = 0;
};

stop_request_scope::stop_request_scope(unsigned which) : which_(which), saved_(new saved)
{
    g_stop.store(0);
    if (scope_ended())
        ResetEvent(scope_ended());
    saved_->watched_before = g_watched.exchange(which & (STOP_ON_INTERRUPT | STOP_ON_TERMINATION));
    SetConsoleCtrlHandler(on_control, TRUE);
}

stop_request_scope::~stop_request_scope()
{
    SetConsoleCtrlHandler(on_control, FALSE);
    g_watched.store(saved_->watched_before);
    if (scope_ended() && saved_->watched_before == 0)
        SetEvent(scope_ended());
    delete saved_;
}

bool stop_requested()
{
    return g_stop.load() != 0;
}
