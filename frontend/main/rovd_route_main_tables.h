// The main dialog's tables: dialog 102's layout, menu 139 (the device
// list's context menu; its first popup is shown) and menu 140 (the main
// menu bar).
#pragma once

#include "platform/ui/layout.h"
#include "platform/ui/menu.h"

ui::dialog_spec main_dialog_spec();

extern const ui::menu_spec main_menu_139;
extern const ui::menu_spec main_menu_140;

// Menu items that have no handler: shown, and choosing them does nothing.
inline constexpr int MAIN_INERT_COMMANDS[] = {32822, 32826, 32798, 32804, 32794};
// Commands the message map handles without a menu entry.
inline constexpr int MAIN_HIDDEN_COMMANDS[] = {32849, 32864};
