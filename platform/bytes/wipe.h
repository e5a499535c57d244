// Wiping a buffer that held a secret, so that the compiler cannot drop the
// stores as dead (every store goes through a volatile pointer).
#pragma once

#include <cstddef>

inline void wipe_secret(void* p, size_t n)
{
    auto* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0;
}
