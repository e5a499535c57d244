/*
 * Reentrant POSIX conversions; each zeroes *out first, so failure leaves it zeroed.
 */
#include "platform/text/calendar.h"

bool local_time(std::time_t t, std::tm* out)
{
    *out = std::tm{};
    return localtime_r(&t, out) != nullptr;
}

bool utc_time(std::time_t t, std::tm* out)
{
    *out = std::tm{};
    return gmtime_r(&t, out) != nullptr;
}
