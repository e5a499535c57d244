// Tab 0 "基本配置" (dialog 151): the device name and PROFINET port choice
// (parameter grid 1004), the host MAC filter list (table 1005, at most five
// rows, buttons 1006 "新加" and 1007 "删除", message line 1146) and the
// port bandwidth limits (table 1008).
#pragma once

#include "frontend/pages/settings_page.h"

class CEditListCtrl;

constexpr int BASE_ID_GRID = 1004;
constexpr int BASE_ID_MAC_TABLE = 1005;
constexpr int BASE_ID_MAC_ADD = 1006;
constexpr int BASE_ID_MAC_DELETE = 1007;
constexpr int BASE_ID_BANDWIDTH = 1008;
constexpr int BASE_ID_MESSAGE = 1146;

class quar_dev_base : public settings_page {
public:
    quar_dev_base(main_door& main, config_workspace& ws);

    int load_config() override;
    int store_config() override;
    void close_editors() override;

    void on_add_mac();
    void on_delete_mac();

    CEditListCtrl* grid() const;
    CEditListCtrl* mac_table() const;
    CEditListCtrl* bandwidth_table() const;

protected:
    void on_init() override;

private:
    void renumber_mac_rows();
};
