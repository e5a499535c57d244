// The interfaces as /proc/net/dev lists them (two header lines, then one
// "name: counters" line each).
#include "tests/sim/sim_own_network.h"

#include <cstdio>
#include <cstring>

namespace sim {

bool in_own_test_network(std::string* found)
{
    FILE* f = std::fopen("/proc/net/dev", "r");
    if (!f)
        return false;
    char line[512];
    bool only_test = true;
    int n = 0;
    while (std::fgets(line, sizeof line, f)) {
        if (++n <= 2)
            continue; // the two header lines
        const char* p = line;
        while (*p == ' ')
            ++p;
        const char* colon = std::strchr(p, ':');
        if (!colon)
            continue;
        const std::string name(p, colon);
        if (name != "lo" && name.rfind("veth", 0) != 0) {
            only_test = false;
            *found = name;
        }
    }
    std::fclose(f);
    return only_test;
}

} // namespace sim
