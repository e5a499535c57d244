/*
 * Formats a printf-style message of at most 1023 bytes and hands it to the door's status_set, but
 * only when show is non-zero and door is non-null; the result is always 1.
 */
#include "monitor/windows/monitor_door.h"

#include <cstdarg>
#include <cstddef>

#include "platform/text/status_line.h"

namespace {

// The limit counts the terminator, so status_line_vformat is given 1024 and the text keeps at most
// 1023 bytes.
constexpr size_t STATUS_CHARS = 1024; // with the terminator

} // namespace

int monitor_status_printf(monitor_door* door, int show, const char* fmt, ...)
{
    // A zero show or a null door skips the formatting entirely, so the va_list is never started on
    // that path.
    if (!show || !door)
        return 1;
    va_list ap;
    va_start(ap, fmt);
    const std::string text = status_line_vformat(STATUS_CHARS, fmt, ap);
    va_end(ap);
    door->status_set(text);
    return 1;
}
