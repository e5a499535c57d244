// The main dialog as the login owner of the command link: a worker that
// needs the device password waits, through a blocking call that can be
// cancelled, for the password dialog the user-interface thread shows.
#pragma once

#include <atomic>
#include <cstdint>

// The state word that cancels a password request of the calling thread: a
// worker sets its context's state word here before it may log in, so that
// stopping the worker (state 0) also gives up the wait for the dialog.
// Null (the default): only the dialog's going cancels.
void login_cancel_word_set(const std::atomic<int32_t>* state);
