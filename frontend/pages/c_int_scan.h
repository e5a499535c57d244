// c_scan_int now lives with the other cell-text conversions in config/.
#pragma once

#include "config/cell_text.h"
