/*
 * Collects a line through stdin_read a byte per call, consuming nothing past its end.
 */
#include "platform/term/line_input.h"
#include "platform/term/terminal.h"

bool read_line_kept(char* buf, size_t cap, size_t* len)
{
    size_t n = 0;
    bool ended = false;
    for (;;) {
        char c = 0;
        const long r = stdin_read(&c, 1);
        if (r <= 0 || c == '\n' || c == '\r') {
            // A read interrupted by a signal (negative) also stops, reported as not ended.
            ended = r > 0;
            break;
        }
        if (n + 1 < cap)
            buf[n++] = c;
    }
    *len = n;
    return ended;
}
