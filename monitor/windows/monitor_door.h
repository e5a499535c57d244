// The one way the bench monitor's pages (the digital, analog and trend
// pages, the loopback check's window, the reference rows' work) reach the
// main dialog: its status line, the session, the status and edits of the
// hidden rows A-D, the info line, opening the check window, and the window
// that parents them. The main dialog implements it; nothing here names how
// it lays out its controls, so a page never depends on the dialog and the
// dialog alone knows every page.
//
// Threads: user-interface thread only.
#pragma once

#include <string>

#include "platform/text/printf_format.h"

class QWidget;
struct monitor_session;

class monitor_door {
public:
    virtual ~monitor_door() = default;

    // Status line 3029: the text (UTF-8) as it stands.
    virtual void status_set(const std::string& utf8) = 0;

    // The state the windows share (it outlives the dialog).
    virtual monitor_session& session() const = 0;

    // The hidden rows' own controls, by their ids in the main dialog: a
    // row's status edit, and the text of its address and port edits.
    virtual void row_status_set(int status_edit, const std::string& text) = 0;
    virtual std::string row_text(int edit) const = 0;

    // The module's info line (3020) as it reads now.
    virtual std::string info_text() const = 0;

    // Opens the loopback check's window (or brings it to the front).
    virtual void open_io_check() = 0;

    // The main window: the parent of the pages and of the check window.
    virtual QWidget* widget() = 0;
};

// Status line 3029: when show is not 0, the text (at most 1023 bytes)
// replaces it, numbers formatted in the C locale. Returns 1.
int monitor_status_printf(monitor_door* door, int show, const char* fmt, ...) PRINTF_LIKE(3, 4);
