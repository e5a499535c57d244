// main() of the benches that talk to simulated devices: the socket layer's
// guard is armed first, so they reach only 127.0.0.0/8, as the tests do.
#pragma once

#include <benchmark/benchmark.h>

#include "platform/net/net.h"

inline int loopback_bench_main(int argc, char** argv)
{
    net_guard_arm();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
