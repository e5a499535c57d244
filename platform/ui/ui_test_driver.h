// Driving dialogs headless by id, as a user would, and a recording double of
// the modal services. For tests of every dialog of both programs.
//
//   ui::ensure_application();            // once (sets QT_QPA_PLATFORM=offscreen if unset)
//   ui::fake_services fake;              // installed until it goes
//   fake.file_answers.push_back("/tmp/x.dev");
//   my_dialog d; d.create();
//   ui::test_driver t(d);
//   t.set_text(1027, "55555"); t.click(1000); t.pump();
//   EXPECT_EQ(t.text(1106), "...");
//   t.save_png("/tmp/shot.png");
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/modal_services.h"

class QApplication;

namespace ui {

// The process's QApplication, created on first use with the offscreen
// platform when QT_QPA_PLATFORM is unset. Never destroyed.
QApplication* ensure_application();

class test_driver {
public:
    explicit test_driver(dialog& d) : d_(d) {}
    dialog& target() const { return d_; }

    // Input. Each returns false when the control is missing, hidden or
    // disabled (a user could not do it) — then nothing happens.
    bool set_text(int id, std::string_view utf8);      // edits and editable combos: as typed
    bool click(int id);                                // button or check box
    bool select_combo(int id, int index);              // as a user pick: sel_change
    bool select_tab(int id, int index);                // as a user click: sel_change
    bool choose_menu(int command_id);                  // an item of the menu bar
    bool click_cell(int list_id, int row, int col);    // mouse press and release on the cell
    bool double_click_cell(int list_id, int row, int col);
    bool click_column(int list_id, int col);           // header section
    bool select_rows(int list_id, std::initializer_list<int> rows);
    bool context_menu(int id);                         // right click at the control's centre
    // A key press (and release) to `w`, or to the focus widget when null;
    // propagates to parents as a real key does. Returns whether it was accepted.
    bool key(int qt_key, QWidget* w = nullptr);
    void fire_timer(int id);                           // the timer's tick, now
    // Runs posted work and events for at least `ms` milliseconds (0: once);
    // needs no dialog, so it may run after the dialog has gone.
    static void pump(int ms = 0);
    // Pumps `step_ms` at a time until pred() holds or `limit` passes;
    // whether it held at the end.
    static bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit, int step_ms);

    // State.
    std::string text(int id) const { return d_.text(id); }
    bool enabled(int id) const { return d_.is_enabled(id); }
    bool shown(int id) const { return d_.is_shown(id); }
    int checked(int id) const { return d_.check(id); }
    int combo_sel(int id) const { return d_.combo_sel(id); }
    std::string cell(int list_id, int row, int col) const;
    int row_count(int list_id) const;

    // The dialog as it looks now, as a PNG file; false on failure.
    bool save_png(const std::string& path) const;

private:
    dialog& d_;
};

// A modal-services double that records every request and answers from
// queues. An empty queue gives the "cancel" answer (id_cancel / id_no for
// two-button boxes, id_ok for a plain box, false, 0).
class fake_services : public modal_services {
public:
    fake_services();
    ~fake_services() override;

    struct box {
        std::string text, caption;
        unsigned type;
    };
    std::vector<box> boxes;
    std::deque<int> box_answers;

    std::vector<file_dialog_args> file_requests;
    std::deque<std::optional<std::string>> file_answers;

    std::vector<std::string> folder_requests; // titles
    std::vector<std::string> folder_starts;   // the folder preselected in each
    std::deque<std::optional<std::string>> folder_answers;

    std::vector<std::vector<int>> popups_shown; // command ids of each popup
    std::deque<int> popup_answers;

    // Called for each modal run with the initialised, shown dialog; returns
    // its result (drive it with a test_driver). Unset: id_cancel.
    std::function<int(dialog&)> on_modal;
    std::vector<int> modal_runs; // resource ids

    std::vector<std::string> opened_folders;
    std::string clipboard;

    int message_box(QWidget* parent, const std::string& text, const std::string& caption, unsigned type) override;
    bool file_dialog(QWidget* parent, const file_dialog_args& a, std::string* path) override;
    bool choose_folder(QWidget* parent, const std::string& title, std::string* folder) override;
    int popup_menu(QWidget* parent, menu_spec items, QPoint screen_pos) override;
    int run_modal(dialog& d) override;
    bool open_folder(const std::string& folder) override;
    void set_clipboard_text(const std::string& utf8) override { clipboard = utf8; }
    std::string clipboard_text() override { return clipboard; }

private:
    modal_services* prev_;
};

} // namespace ui
