// ui::dialog: a dialog or tab page built from a layout table, its controls
// reached by id, its message map, timers and menus. See ui.h for an example.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QDialog>

#include "platform/ui/event.h"
#include "platform/ui/layout.h"
#include "platform/ui/menu.h"
#include "platform/ui/window_ref.h"

class QMenuBar;
class QTimer;
class QVBoxLayout;

namespace ui {

class list_view;
class tab_control;

class dialog : public QDialog {
    Q_OBJECT

public:
    enum class window { top_level, child };

    // Builds the controls of `spec` (the spec and its table may be
    // temporaries: nothing is kept). A top-level dialog is a real window
    // with the caption; a child is a page inside `parent` (a ui::dialog
    // hosts it in its client area; move it with move_into()).
    explicit dialog(const dialog_spec& spec, QWidget* parent = nullptr, window w = window::top_level);
    ~dialog() override;

    int resource_id() const { return resource_id_; }
    bool is_page() const { return page_; }

    // Life. on_init() (OnInitDialog) runs once, on the first create() or
    // run_modal(). create() shows a modeless dialog or page (or keeps it
    // hidden); run_modal() runs it through services().run_modal() and
    // returns the value given to end_dialog(). end_dialog() on a modeless
    // dialog hides it.
    void create(bool visible = true);
    int run_modal();
    void end_dialog(int result);
    bool initialised() const { return initialised_; }

    // Message map. Entries add up; a later entry for the same kind and id
    // replaces the earlier. dispatch() returns false when no entry matched.
    // A command id_ok or id_cancel without an entry ends the dialog with it.
    void set_message_map(std::initializer_list<message_entry> entries);
    void on(event_kind k, int id, handler fn);
    void on(event_kind k, int id, std::function<void()> fn);
    bool dispatch(const msg& e);
    bool send_command(int id) { return dispatch(msg{event_kind::command, id}); }
    // For workers: post(ref(), ...), post_message(ref(), ...).
    window_ref ref() const { return anchor_.ref(); }

    // Controls by id (nullptr / "" / 0 when the id is not in this dialog).
    QWidget* control(int id) const;
    template <class T>
    T* control_as(int id) const
    {
        return dynamic_cast<T*>(control(id));
    }
    list_view* list(int id) const;
    tab_control* tab(int id) const;
    std::vector<int> control_ids() const;

    // Window text of a control: label, edit, button, group box, combo box
    // (editable: its edit text; list: the selected entry).
    std::string text(int id) const;
    void set_text(int id, std::string_view utf8);
    void set_int(int id, long v); // "%d" in the C locale
    std::string caption() const;
    void set_caption(std::string_view utf8);

    void enable(int id, bool on = true);
    bool is_enabled(int id) const;
    void show_control(int id, bool on = true);
    bool is_shown(int id) const; // not hidden (whether the dialog is shown or not)
    int check(int id) const;     // 0 or 1
    void set_check(int id, int state);
    void set_read_only(int id, bool on);
    // Font of one control: family and pixel height (0 keeps the height).
    void set_font(int id, const char* family, int pixel_height, int weight = -1);

    // Combo boxes (both kinds).
    void combo_clear(int id);
    int combo_add(int id, std::string_view text, int64_t value = 0); // its index
    int combo_count(int id) const;
    std::string combo_text(int id, int index) const;
    int64_t combo_data(int id, int index) const;
    int combo_sel(int id) const; // -1 when none
    void combo_set_sel(int id, int index); // no sel_change event (as CB_SETCURSEL)
    int combo_find_exact(int id, std::string_view text) const;
    void combo_set_dropped_width(int id, int pixels);

    // Progress bars.
    void progress_set_range(int id, int lo, int hi);
    void progress_set_pos(int id, int pos);
    int progress_pos(int id) const;

    // Geometry. Client coordinates are those of the layout (below the menu).
    QWidget* client() const { return client_; }
    QRect control_rect(int id) const; // in client coordinates
    QRect screen_rect(int id) const;
    void move_control(int id, const QRect& client_px);
    void move_into(const QRect& parent_client_px); // a page into its parent's page area
    const dlu_base& dialog_units() const { return base_; }

    // Timers by id: set again to restart with a new period.
    void set_timer(int id, int ms);
    void kill_timer(int id);
    bool timer_running(int id) const;

    // Menu bar from a table (replacing any), and popups. track_popup shows
    // the first popup of `m` through services() and dispatches the chosen
    // command here; it returns that id or 0.
    void set_menu(menu_spec m);
    void remove_menu();
    QMenuBar* menu_bar() const { return menu_bar_; }
    int track_popup(menu_spec m, QPoint screen_pos);

protected:
    virtual void on_init() {}

    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void reject() override;

private:
    void build(const dialog_spec& spec);
    QWidget* build_control(const control_spec& c);
    void connect_signals(int id, QWidget* w);
    void run_init();

    int resource_id_ = 0;
    bool page_ = false;
    bool initialised_ = false;
    bool modal_running_ = false;
    QWidget* client_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QMenuBar* menu_bar_ = nullptr;
    dlu_base base_;
    std::map<int, QWidget*> controls_;
    std::map<std::pair<event_kind, int>, handler> map_;
    std::map<int, QTimer*> timers_;
    // A page: its width as its table lays it out, and the controls that
    // span it (a chart, a status line) with their widths then; they stretch
    // when the page grows (for its own texts or a wider page beside it).
    int laid_w_ = 0;
    std::vector<std::pair<QWidget*, int>> stretch_;
    ref_anchor anchor_;
};

} // namespace ui
