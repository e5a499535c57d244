// The digital page (135): inputs DI01-DI64, outputs Q01-Q64, PI1-PI8 and
// counters CH01-CH08, and the output buttons (diq_outputs.cpp).
#pragma once

#include "platform/ui/dialog.h"

class monitor_door;
struct monitor_session;

class quar_diq_info : public ui::dialog {
public:
    explicit quar_diq_info(monitor_door* main);
    ~quar_diq_info() override;

    monitor_door* main() const { return main_; }
    // The main dialog's session.
    monitor_session& session() const;

    // Buttons (diq_outputs.cpp): 1011 all "1", 1010 all "0", 1012 "0"/"1"
    // alternating, 1007 send the outputs.
    void on_dq_all_on();
    void on_dq_all_off();
    void on_dq_alternate();
    void on_dq_out();

protected:
    void on_init() override;

private:
    monitor_door* main_;
};
