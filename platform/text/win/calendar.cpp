// The C run-time's thread-safe conversions (the _r forms are POSIX).
#include "platform/text/calendar.h"

bool local_time(std::time_t t, std::tm* out)
{
    *out = std::tm{};
    if (localtime_s(out, &t) == 0)
        return true;
    *out = std::tm{};
    return false;
}

bool utc_time(std::time_t t, std::tm* out)
{
    *out = std::tm{};
    if (gmtime_s(out, &t) == 0)
        return true;
    *out = std::tm{};
    return false;
}
