// Buffers that hold a password: wiped as soon as they are no longer needed,
// so a password never outlives the step that used it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/bytes/wipe.h"

inline void wipe_bytes(void* p, size_t n)
{
    if (p && n)
        wipe_secret(p, n);
}

inline void wipe_string(std::string& s)
{
    wipe_bytes(s.data(), s.size());
    s.clear();
}

// A password field of a dialog: at most 31 UTF-16 characters and the
// terminator, as the dialogs' members hold them.
constexpr size_t PASSWORD_FIELD_CHARS = 32;
