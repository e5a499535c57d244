// Throughput kept across a benchmark's iterations, for the ratio the
// upload benches print at the end.
#pragma once

struct bench_rate {
    double bytes = 0, seconds = 0;
    double mib_per_s() const { return seconds > 0 ? bytes / seconds / (1024.0 * 1024.0) : 0; }
};
