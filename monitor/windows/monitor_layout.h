// Layout tables of the bench monitor's dialogs, in dialog units. The grids
// of the two pages are generated from the control-id tables, so every id of
// those tables has its edit and every edit its CHnn label.
#pragma once

#include <vector>

#include "platform/ui/layout.h"

std::vector<ui::control_spec> monitor_dialog_102();
std::vector<ui::control_spec> aiq_dialog_134();
std::vector<ui::control_spec> diq_dialog_135();

// Client sizes.
constexpr int MONITOR_DLG_W = 600, MONITOR_DLG_H = 384;
constexpr int MONITOR_PAGE_W = 590, MONITOR_PAGE_H = 318;
