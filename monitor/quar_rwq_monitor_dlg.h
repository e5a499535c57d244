// The bench monitor's main dialog (102): the connection row, the module
// selector, the info and status lines, the tab control with the digital
// page (135) and the analog page (134), the analog log buttons and the four
// hidden rows of test and reference controls.
#pragma once

#include <string>

#include <QIcon>
#include <QRect>

#include "platform/ui/dialog.h"

class quar_aiq_info;
class quar_diq_info;

class quar_RWQ_monitor_dlg : public ui::dialog {
public:
    explicit quar_RWQ_monitor_dlg(QWidget* parent = nullptr);
    ~quar_RWQ_monitor_dlg() override;

    quar_aiq_info* aiq_page() const { return aiq_; }
    quar_diq_info* diq_page() const { return diq_; }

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

    QIcon icon_;
    QRect page_area_;
    quar_aiq_info* aiq_ = nullptr;
    quar_diq_info* diq_ = nullptr;
    bool closed_ = false;
};

// Status line 3029: when show is not 0, the text (at most 1023 characters)
// replaces it. Returns 1. User-interface thread only.
int monitor_status_printf(quar_RWQ_monitor_dlg* dlg, int show, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));
