// Layout tables: the controls of a dialog or tab page as data, positioned in
// dialog units, and the conversion of dialog units to pixels.
#pragma once

#include <cstdint>
#include <span>

#include <QFont>
#include <QRect>

class QWidget;

namespace ui {

// The control kinds the dialogs use, and the Qt class each one is built as
// (what dialog::control_as<T>() may be asked for).
enum class kind : uint8_t {
    static_text,    // QLabel
    frame,          // QFrame, plain box
    etched_frame,   // QFrame, sunken box
    group_box,      // QGroupBox, its text is the title
    edit,           // QLineEdit (style::read_only, style::password)
    multiline_edit, // QPlainTextEdit (style::read_only)
    button,         // QPushButton (style::default_button)
    check_box,      // QCheckBox
    drop_list,      // QComboBox, not editable
    drop_edit,      // QComboBox, editable
    list_view,      // ui::list_view, report style
    tab,            // ui::tab_control
    progress,       // QProgressBar, no text
};

// Style bits of a layout entry.
namespace style {
inline constexpr uint32_t hidden = 1u << 0;           // created hidden
inline constexpr uint32_t disabled = 1u << 1;         // created disabled
inline constexpr uint32_t read_only = 1u << 2;        // edits
inline constexpr uint32_t password = 1u << 3;         // single-line edit shows bullets
inline constexpr uint32_t default_button = 1u << 4;   // Enter in the dialog presses it
inline constexpr uint32_t align_center = 1u << 5;     // static text, edit
inline constexpr uint32_t align_right = 1u << 6;      // static text, edit
inline constexpr uint32_t single_sel = 1u << 7;       // list view: one row at a time (default: many)
inline constexpr uint32_t show_sel_always = 1u << 8;  // list view: selection drawn when not focused
inline constexpr uint32_t no_header = 1u << 9;        // list view without column header
inline constexpr uint32_t vscroll = 1u << 10;         // multi-line edit: vertical bar always shown
inline constexpr uint32_t hscroll = 1u << 11;         // multi-line edit: no wrapping, horizontal bar
} // namespace style

// Makes the widget of an entry in place of the kind's default class, e.g.
// ui::make<CEditListCtrl> for a list view that is an editable list.
using make_fn = QWidget* (*)(QWidget* parent);
template <class T>
QWidget* make(QWidget* parent)
{
    return new T(parent);
}

// One control: id (-1 for labels nobody addresses; ids repeat across
// dialogs), kind, position and size in dialog units, text (UTF-8), style.
// For drop-down kinds the height is the dropped list's, as in resource
// files: the closed box takes its natural height.
struct control_spec {
    int id;
    kind k;
    int x, y, w, h;
    const char* text = "";
    uint32_t style = 0;
    make_fn make = nullptr;
};

// A dialog or tab page: its resource id (the window's accessible
// description), caption, client size in dialog units and controls.
// The font defaults to the application font at `font_points`.
struct dialog_spec {
    int resource_id = 0;
    const char* caption = "";
    int w = 0, h = 0;
    std::span<const control_spec> controls = {};
    const char* font_family = nullptr;
    int font_points = 9;
};

// Dialog-unit base of a font: x is the average character width (of the 52
// Latin letters, rounded), y the character height. One horizontal dialog
// unit is x/4 pixels, one vertical unit y/8 pixels.
struct dlu_base {
    int x = 0;
    int y = 0;
};
dlu_base dlu_base_of(const QFont& font);
// Rounded as MulDiv does: (v * base + 2) / 4 (resp. + 4) / 8, away from zero.
int dlu_to_px_x(const dlu_base& b, int dx);
int dlu_to_px_y(const dlu_base& b, int dy);
QRect dlu_to_px(const dlu_base& b, int x, int y, int w, int h);

} // namespace ui
