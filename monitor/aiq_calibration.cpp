// Two-point calibration of the analog inputs and outputs, and the resets.
#include "monitor/quar_aiq_info.h"

void quar_aiq_info::on_two_point_input() {}
void quar_aiq_info::on_adc_reset() {}
void quar_aiq_info::on_amplifier_calibration() {}
void quar_aiq_info::on_two_point_output() {}
void quar_aiq_info::on_output_calibration_reset() {}
