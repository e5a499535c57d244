// Translated texts that do not fit the box a layout table gives them. The
// tables are drawn for the programs' own Chinese texts; a translation is
// often longer. When a text of a label, button (with a margin clear of a
// push button's frame), check box, radio button, group box title or
// drop-down list item does not fit, its control is widened to fit, and so
// is every control of its column (same class, left edge and width);
// whatever stands right of them in the same rows moves right by as much, a
// frame or group box around them widens with them, and the dialog grows
// when its controls reach past its edge. The Chinese texts are never refitted: their
// windows keep the tables' geometry exactly.
#pragma once

class QWidget;

namespace ui {

// Pixels more than its box the control's text needs; 0 when it fits or the
// control shows no text of these kinds.
int text_overflow(const QWidget* w);

// Fits `w` (a child of `client`) as above; true when anything moved.
bool fit_text(QWidget* client, QWidget* w);
// Widens `w` (a child of `client`) by `extra` pixels as above.
void widen_control(QWidget* client, QWidget* w, int extra);
// Fits every shown control of `client`, left to right.
bool fit_texts(QWidget* client);

} // namespace ui
