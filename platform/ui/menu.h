// Menus from tables of ids and texts. A table is flat: a popup starts with
// {menu_popup, "text"} and ends with {menu_end}; {menu_separator} is a line.
// Every item shows; choosing it dispatches a command event with its id to
// the owning dialog, where an id without a handler does nothing.
//
//   constexpr ui::menu_item menu_140[] = {
//       {ui::menu_popup, "文件"}, {32785, "读取<从文件>"}, {ui::menu_separator}, {ui::menu_end},
//   };
#pragma once

#include <functional>
#include <span>
#include <vector>

class QMenu;
class QMenuBar;
class QWidget;

namespace ui {

struct menu_item {
    int id;
    const char* text = nullptr;
};
inline constexpr int menu_separator = 0;
inline constexpr int menu_popup = -1;
inline constexpr int menu_end = -2;

using menu_spec = std::span<const menu_item>;

// The items of the first popup of a table (a context menu shows its first
// popup); the whole table when it starts with no popup.
menu_spec first_popup(menu_spec m);

// The command ids of a table in order (separators and popups left out).
std::vector<int> menu_command_ids(menu_spec m);

// Qt menus from a table. Each action carries its id as data and as its
// accessible description; triggering it calls on_command(id).
QMenuBar* build_menu_bar(menu_spec m, QWidget* parent, std::function<void(int)> on_command);
QMenu* build_menu(menu_spec m, QWidget* parent, std::function<void(int)> on_command);

} // namespace ui
