// Outputs, sample buttons and thermocouple tables of the analog page.
#include "monitor/quar_aiq_info.h"

void quar_aiq_info::init_kv_table() {}
void quar_aiq_info::on_kv_table_cycle() {}
void quar_aiq_info::on_sample_max() {}
void quar_aiq_info::on_sample_min() {}
void quar_aiq_info::on_fill_min() {}
void quar_aiq_info::on_fill_2() {}
void quar_aiq_info::on_fill_18() {}
void quar_aiq_info::on_fill_max() {}
void quar_aiq_info::on_analog_out() {}
void quar_aiq_info::on_tc_type_set() {}
void quar_aiq_info::on_tc_type_get() {}
