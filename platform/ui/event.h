// Events a dialog dispatches by id through its message map, and the
// Windows-style result and message-box constants the dialogs use.
#pragma once

#include <cstdint>
#include <functional>

namespace ui {

enum class event_kind : uint8_t {
    command,      // button clicked, menu or context-menu command; id = control or command id
    sel_change,   // user changed a combo box selection, tab, or list selection; id = control
    edit_change,  // text of an edit or editable combo changed (also when set by code)
    click,        // list view clicked; row/column of the cell, -1 outside
    dbl_click,    // list view double-clicked; row/column, -1 outside
    column_click, // list view header clicked; column
    context_menu, // right click or menu key; id = control under the point (0 none), x/y screen pixels
    timer,        // a timer of the dialog fired; id = timer id
    message,      // a custom message posted or sent; id = message number, wparam/lparam
    close,        // the window's close box (WM_CLOSE); without an entry a modal dialog ends
                  // with id_cancel and a modeless one hides
};

// What a handler receives (named msg: QWidget has a member called event). Values are copies: nothing points into the sender.
struct msg {
    event_kind kind = event_kind::command;
    int id = 0;
    int row = -1;
    int column = -1;
    int64_t wparam = 0;
    int64_t lparam = 0;
    int x = 0, y = 0;
};

using handler = std::function<void(const msg&)>;

// One line of a message map; the handler may take the event or nothing.
struct message_entry {
    event_kind kind;
    int id;
    handler fn;
    message_entry(event_kind k, int i, handler f) : kind(k), id(i), fn(std::move(f)) {}
    message_entry(event_kind k, int i, std::function<void()> f)
        : kind(k), id(i), fn([f = std::move(f)](const msg&) { f(); })
    {
    }
};

// Command ids and dialog results.
inline constexpr int id_ok = 1;
inline constexpr int id_cancel = 2;
inline constexpr int id_yes = 6;
inline constexpr int id_no = 7;

// Message-box types (buttons | icon).
inline constexpr unsigned mb_ok = 0x0;
inline constexpr unsigned mb_ok_cancel = 0x1;
inline constexpr unsigned mb_yes_no = 0x4;
inline constexpr unsigned mb_icon_error = 0x10;
inline constexpr unsigned mb_icon_question = 0x20;
inline constexpr unsigned mb_icon_warning = 0x30;
inline constexpr unsigned mb_icon_information = 0x40;

// Base of the programs' own message numbers.
inline constexpr int wm_user = 0x400;

} // namespace ui
