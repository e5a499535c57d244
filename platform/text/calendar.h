// A moment as calendar fields, in the machine's time zone or in UTC, for
// the dates that file names, exports and reports show.
#pragma once

#include <ctime>

// The fields of `t` in the machine's own time zone. false (and *out left
// zeroed) when the system cannot convert it.
bool local_time(std::time_t t, std::tm* out);
// The fields of `t` in UTC. false (and *out zeroed) when it cannot be converted.
bool utc_time(std::time_t t, std::tm* out);
