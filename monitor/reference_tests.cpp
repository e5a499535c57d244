// Test outputs to reference devices and reference min/max readings: the
// work of the main dialog's hidden rows A-D.
#include "monitor/quar_aiq_info.h"

void test_output_to_reference(quar_aiq_info&, int, int, int) {}
void test_output32_to_reference(quar_aiq_info&, int, int, int) {}
int reference_get_samples(int, int32_t[32], int*)
{
    return -1;
}
void reference_min_max(quar_aiq_info&, int, bool) {}
