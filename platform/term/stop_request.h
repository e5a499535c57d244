// The process's stop request: Ctrl-C (and, when asked, termination) turned
// into a flag that the program looks at, for as long as a stop_request_scope
// lives. The handlers in force before come back when it ends. On Windows
// these are console control events: Ctrl-C the interrupt; closing the
// console, logging off and shutting down the termination (the system
// ends the process some seconds later, so the handler waits up to four for
// the scope to end); Ctrl-Break both.
#pragma once

enum : unsigned {
    STOP_ON_INTERRUPT = 1u,   // Ctrl-C
    STOP_ON_TERMINATION = 2u, // a request to terminate
    // Calls that the request interrupts carry on instead of failing (where
    // the system interrupts them at all).
    STOP_RESUMES_CALLS = 4u,
};

class stop_request_scope {
public:
    // Clears the flag and starts watching for the requests in `which`.
    explicit stop_request_scope(unsigned which);
    ~stop_request_scope();
    stop_request_scope(const stop_request_scope&) = delete;
    stop_request_scope& operator=(const stop_request_scope&) = delete;

private:
    unsigned which_;
    struct saved;
    saved* saved_;
};

// True once a watched request came (safe from any thread).
bool stop_requested();
