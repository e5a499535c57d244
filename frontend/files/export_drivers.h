// What the description exports of the PROFINET-IO page share: the work of
// the page's buttons, the clock they take their start time from, and the
// page stores they run first.
#pragma once

#include <ctime>

#include "frontend/pages/quar_dev_profi_io.h"

// Button 1011 runs export_gsdml, button 1014 start_esi_export.
profi_io_exports export_drivers();

// The start time of an export of the page: time(nullptr), unless the main
// dialog's workers hold a clock (a test's).
std::time_t export_now(quar_dev_profi_io& page);
// The broken-down local time of `t` (the file names' date, the time code).
std::tm export_local_time(std::time_t t);

// The basic-settings page (reached through the main dialog), then the
// PROFINET-IO page: afterwards the image holds what they show. Their results
// are not examined: an invalid row leaves what could be stored.
void store_export_pages(quar_dev_profi_io& page);
