// PLACEHOLDER for tab 1 "PROFINET/IO" (dialog 162): an empty page that
// implements the settings-page interface with a load and a store that do
// nothing, so the main dialog builds and shows its four tabs. The real page
// replaces these two files.
#pragma once

#include "frontend/settings_page.h"

class quar_dev_profi_io : public settings_page {
public:
    quar_dev_profi_io(rovd_route_main& main, config_workspace& ws);

    int load_config() override { return 1; }
    int store_config() override { return 1; }
};
