// The icon a program's windows show (title bar, task bar, window list): the
// same images as the icon resource of its Windows program file, built into
// the program as a Qt resource, so it needs no file beside it.
#pragma once

#include <string_view>

#include <QIcon>

class QWidget;

namespace ui {

// The icon of "rovd_route" or "quar_RWQ_monitor", every size it comes in
// (16 to 256 pixels); a null icon for any other name.
QIcon program_icon(std::string_view program);

// The program's icon on its main window and, as the application's, on
// every window it opens after.
void use_program_icon(QWidget& main_window, std::string_view program);

} // namespace ui
