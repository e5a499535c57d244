// The digital page's output buttons.
#include "monitor/quar_diq_info.h"

void quar_diq_info::on_dq_all_on() {}
void quar_diq_info::on_dq_all_off() {}
void quar_diq_info::on_dq_alternate() {}
void quar_diq_info::on_dq_out() {}
