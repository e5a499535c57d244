// The PROFINET-IO page's display tables and option lists are shared with
// the command line's field table, so they live in config/.
#pragma once

#include "config/profi_io_tables.h"
