// What the login step needs from whoever started the operation: the password
// (a dialog the user may cancel) and a status line. The main dialog is the
// owner in the program; tests use a fake.
#pragma once

#include <cstddef>
#include <string_view>

#include "link/link_conn.h"

constexpr size_t LOGIN_PASSWORD_BUF = 256; // UTF-8 bytes the owner may write, terminator included

class login_owner {
public:
    virtual ~login_owner() = default;

    // Asks the user for the device password and writes it as NUL-terminated
    // UTF-8 into `utf8` (cap bytes). false when the user did not confirm.
    // The caller wipes the buffer after use; the owner keeps no copy, never
    // logs or shows it. Called on the worker's thread: the owner marshals to
    // the user-interface thread itself and gives the question up once
    // *running (the worker's stop flag, may be null) no longer holds 1.
    virtual bool ask_password(char* utf8, size_t cap, const link_running* running) = 0;

    // Shows one status text (UTF-8) on the owner's status line.
    virtual void show_status(std::string_view text) = 0;
};
