// Tab 2 "MODBUS/TCP地址" (dialog 152): the device's IP settings and its DHCP
// server in one ten-row parameter grid (1004). Rows that the IP mode does
// not use are grey and read-only; every drop-down change stores the grid
// and recolours it.
#pragma once

#include <cstdint>

#include "frontend/pages/settings_page.h"

class CEditListCtrl;

constexpr int WAN_ID_GRID = 1004;
constexpr uint32_t WAN_ROW_GREY = 0xA8A8A8;
constexpr uint32_t WAN_ROW_WHITE = 0xFFFFFF;

class quar_dev_wan : public settings_page {
public:
    quar_dev_wan(main_door& main, config_workspace& ws);

    int load_config() override;
    int store_config() override;
    void close_editors() override;

    // Colours rows 1..9 and sets whether they open an editor, by image
    // bytes 49 (IP mode) and 71 (DHCP server).
    void apply_row_enabling();

    CEditListCtrl* grid() const;

protected:
    void on_init() override;
};
