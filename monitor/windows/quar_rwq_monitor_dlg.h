// The bench monitor's main dialog (102): the connection row, the module
// selector, the info and status lines, the tab control with the digital
// page (135) and the analog page (134), the analog log buttons and the four
// hidden rows of test and reference controls.
#pragma once

#include <memory>
#include <string>

#include <QIcon>
#include <QRect>

#include "monitor/windows/monitor_door.h"
#include "platform/ui/dialog.h"

class monitor_conn_sink;
class quar_aiq_info;
class quar_diq_info;
class trend_page;
class io_check_dialog;
struct monitor_session;

class quar_RWQ_monitor_dlg : public ui::dialog, public monitor_door {
public:
    // The session outlives the dialog; the dialog ends its connection when
    // it goes.
    explicit quar_RWQ_monitor_dlg(monitor_session& session, QWidget* parent = nullptr);
    ~quar_RWQ_monitor_dlg() override;

    // The door of the pages.
    monitor_session& session() const override { return *session_; }
    void status_set(const std::string& utf8) override;
    void row_status_set(int status_edit, const std::string& text) override { set_text(status_edit, text); }
    std::string row_text(int edit) const override { return text(edit); }
    std::string info_text() const override;
    QWidget* widget() override { return this; }
    // Where the connection's receive thread reports (set at each Connect,
    // after the previous thread has ended).
    void set_conn_sink(std::unique_ptr<monitor_conn_sink> sink);
    monitor_conn_sink* conn_sink() const { return sink_.get(); }

    quar_aiq_info* aiq_page() const { return aiq_; }
    quar_diq_info* diq_page() const { return diq_; }
    // The third page, "趋势", and the loopback check's window (null until
    // opened with its button).
    trend_page* trend() const { return trend_; }
    io_check_dialog* io_check() const { return io_check_; }
    void open_io_check() override;

    // The WM_CLOSE handler: ends the receive thread, deletes the pages and
    // ends the dialog. Safe to run twice.
    void monitor_on_close();

protected:
    void on_init() override;

private:
    void build_message_map();
    void monitor_on_tab_change();
    void monitor_on_module_select();
    void fill_outputs(const char* text);
    void fill_outputs_counting();

    monitor_session* session_;
    std::unique_ptr<monitor_conn_sink> sink_;
    QIcon icon_;
    QRect page_area_;
    quar_aiq_info* aiq_ = nullptr;
    quar_diq_info* diq_ = nullptr;
    trend_page* trend_ = nullptr;
    io_check_dialog* io_check_ = nullptr;
    bool closed_ = false;
};
