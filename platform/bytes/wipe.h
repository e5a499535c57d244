// Wiping a buffer that held a secret, so that the compiler cannot drop the
// stores as dead (every store goes through a volatile pointer).
//
// No test can see a wipe of a buffer that is dead after it, so it was
// checked in the code the compilers make: a 32-byte stack buffer passed to
// an outside function and then wiped, built at -O2 by clang++, g++ and the
// MinGW g++, keeps all 32 zero stores after the call in each (clang writes
// them out, the g++ pair keeps the byte loop), where a plain memset of the
// same buffer is dropped.
#pragma once

#include <cstddef>

inline void wipe_secret(void* p, size_t n)
{
    auto* v = static_cast<volatile unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0;
}
