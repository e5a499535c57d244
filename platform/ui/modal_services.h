// Everything that opens a window the user must answer, or leaves the
// process: message boxes, file and folder choosers, popup menus, modal
// dialogs, the clipboard, and the file manager. Code calls the free
// functions below; tests install a double (ui::fake_services in
// ui_test_driver.h) so nothing ever blocks on a modal window.
#pragma once

#include <string>
#include <string_view>

#include <QPoint>

#include "platform/ui/event.h"
#include "platform/ui/menu.h"

class QWidget;

namespace ui {

class dialog;

struct file_dialog_args {
    bool open = true;            // false: a save dialog that asks before overwriting
    std::string proposed_name;   // file name shown at start, e.g. "dev.dev" or "*.dev"
    std::string default_ext;     // added on save when the user typed none ("dev")
    std::string filter;          // Windows-style text, see file_filter.h
    std::string title;           // empty: Qt's default
    std::string start_folder;    // empty: where the system places it
};

class modal_services {
public:
    virtual ~modal_services() = default;
    // Returns id_ok, id_cancel, id_yes or id_no by the buttons of `type`.
    virtual int message_box(QWidget* parent, const std::string& text, const std::string& caption, unsigned type) = 0;
    // true with the chosen full path; false when cancelled (path untouched).
    virtual bool file_dialog(QWidget* parent, const file_dialog_args& a, std::string* path) = 0;
    // *folder on entry: the folder preselected (empty: none).
    virtual bool choose_folder(QWidget* parent, const std::string& title, std::string* folder) = 0;
    // Shows the items (a popup's contents) at a screen point; the chosen
    // command id, or 0 when dismissed.
    virtual int popup_menu(QWidget* parent, menu_spec items, QPoint screen_pos) = 0;
    // Runs an initialised dialog until it ends, modal to its owner's window
    // only (a dialog without owner blocks no window, so a main dialog leaves
    // the consoles and patch dialogs beside it usable); its result
    // (end_dialog's value). Message boxes and choosers block the same way.
    virtual int run_modal(dialog& d) = 0;
    // Opens a folder in the desktop's file manager (no shell); false on failure.
    virtual bool open_folder(const std::string& folder) = 0;
    virtual void set_clipboard_text(const std::string& utf8) = 0;
    virtual std::string clipboard_text() = 0;
};

// The installed services (the real ones unless a double is installed).
modal_services& services();
modal_services& real_services();
// Installs `s` (nullptr: the real ones) and returns the previous one.
modal_services* set_services(modal_services* s);

// Installs a double for a scope.
class scoped_services {
public:
    explicit scoped_services(modal_services* s) : prev_(set_services(s)) {}
    ~scoped_services() { set_services(prev_); }
    scoped_services(const scoped_services&) = delete;
    scoped_services& operator=(const scoped_services&) = delete;

private:
    modal_services* prev_;
};

// Short forms through services().
int message_box(QWidget* parent, std::string_view text, std::string_view caption = {}, unsigned type = mb_ok);
bool file_dialog(QWidget* parent, const file_dialog_args& a, std::string* path);
bool choose_folder(QWidget* parent, std::string_view title, std::string* folder);
bool open_folder(std::string_view folder);
void set_clipboard_text(std::string_view utf8);
std::string clipboard_text();

} // namespace ui
