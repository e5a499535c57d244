// The window layer on Qt 6 Widgets that every dialog of both programs stands
// on. Pieces (each header documents its part):
//   layout.h          layout tables in dialog units, control kinds, styles
//   dialog.h          ui::dialog: controls by id, message map, timers, menus
//   event.h           events, message-map entries, id_ok/mb_ok constants
//   list_view.h       ui::list_view (report view: cells, item data, sorting)
//   tab_control.h     ui::tab_control (tabs over a page area)
//   menu.h            menus from tables
//   window_ref.h      post / post_message / call_blocking from any thread
//   modal_services.h  message boxes, file and folder dialogs, popups, modal
//                     runs, clipboard, file manager; replaceable in tests
//   file_filter.h     Windows-style filter texts -> Qt name filters
//   translate.h       the display language: every shown text goes through tr_text
//   ui_test_driver.h  drives dialogs by id headless; fake_services (library
//                     rovd_ui_test_driver, linked by tests and benches only)
//
// Texts are UTF-8 std::string. Widgets are touched on the user-interface
// thread only; workers use window_ref. Every control's accessible
// description is its decimal id, a window's is its dialog resource id.
//
// Example: a page from a layout table, its message map and a context menu.
//
//   constexpr ui::control_spec page_151[] = {
//       {1004, ui::kind::list_view, 7, 7, 300, 60, "", ui::style::show_sel_always,
//        ui::make<CEditListCtrl>},
//       {1006, ui::kind::button, 7, 70, 50, 14, "新加"},
//       {1146, ui::kind::static_text, 60, 72, 200, 10, ""},
//   };
//   constexpr ui::menu_item menu_147[] = {
//       {ui::menu_popup, "RTU"}, {32850, "导出"}, {ui::menu_separator}, {32851, "导入"}, {ui::menu_end},
//   };
//
//   class quar_dev_base : public ui::dialog {
//   public:
//       explicit quar_dev_base(ui::dialog* main)
//           : ui::dialog({.resource_id = 151, .w = 400, .h = 260, .controls = page_151}, main,
//                        ui::dialog::window::child)
//       {
//           set_message_map({
//               {ui::event_kind::command, 1006, [this] { add_row(); }},
//               {ui::event_kind::command, 32850, [this] { export_rows(); }},
//               {ui::event_kind::message, WM_LIST_CELL_CHANGED, [this](const ui::msg& e) { changed(e.row); }},
//               {ui::event_kind::context_menu, 0, [this](const ui::msg& e) {
//                    if (screen_rect(1004).contains(QPoint(e.x, e.y))) track_popup(menu_147, {e.x, e.y});
//                }},
//           });
//       }
//   protected:
//       void on_init() override { set_text(1146, ""); list(1004)->insert_column(0, "序号", 50); }
//   };
//
//   page->create(); page->move_into(main->tab(1049)->page_rect());
//
// A context_menu entry with id 0 catches the event for every control id
// (the handler checks the point); entries for other kinds match their id.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/event.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/layout.h"
#include "platform/ui/list_view.h"
#include "platform/ui/menu.h"
#include "platform/ui/modal_services.h"
#include "platform/ui/tab_control.h"
#include "platform/ui/window_ref.h"
