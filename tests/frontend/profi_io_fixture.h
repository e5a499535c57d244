// The PROFINET-IO page of a main dialog shown headless (the main dialog's
// test fixture: a temporary data folder, loopback only, modal windows go to
// a recording double). Each test starts from the factory defaults.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "frontend/controls/edit_list_ctrl.h"
#include "config/config_workspace.h"
#include "config/device_config_layout.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/main/rovd_route_main.h"
#include "frontend/pages/rtu_rows.h"
#include "platform/files/files.h"
#include "platform/text/text.h"
#include "platform/ui/ui_test_driver.h"
#include "tests/test_support.h"
#include "tests/frontend/main_fixture.h"

namespace profi_io_test {

// Where the page's section starts in the device image.
inline constexpr size_t P = PROFI_IO_SECTION;

class page_fixture : public fetest::main_dialog_test {
protected:
    void SetUp() override
    {
        fetest::main_dialog_test::SetUp();
        page = dlg().profi_io_page();
        ASSERT_NE(page, nullptr);
        dlg().show_page(PAGE_PROFI_IO);
        build_default_config(dlg().workspace());
        drive = std::make_unique<ui::test_driver>(*page);
    }
    void TearDown() override
    {
        drive.reset();
        page = nullptr;
        fetest::main_dialog_test::TearDown();
    }

    config_workspace& ws() { return dlg().workspace(); }
    device_config& cfg() { return dlg().config(); }
    const std::filesystem::path& data_path() const { return data_.path(); }
    ui::fake_services& fake() { return fake_; }
    CEditListCtrl& grid() { return *page->grid(); }
    CEditListCtrl& rtu() { return *page->rtu_table(); }
    std::string cell(int row) { return grid().text(row, 1); }

    // Opens the drop-down of a cell and picks entry i, as a user does.
    void pick(int list_id, int row, int col, int i)
    {
        ASSERT_TRUE(drive->double_click_cell(list_id, row, col));
        auto* box = qobject_cast<QComboBox*>(page->control_as<CEditListCtrl>(list_id)->open_editor_widget());
        ASSERT_NE(box, nullptr) << "row " << row << " column " << col << " opens no drop-down";
        box->setCurrentIndex(i);
        emit box->activated(i);
        drive->pump();
    }

    // Fills the RTU table with rows named "ch<i>" on station i.
    void rtu_rows(int n)
    {
        rtu().delete_all_rows();
        for (int i = 0; i < n; ++i) {
            rtu_row_texts t = rtu_first_row();
            t[RTU_COL_STATION] = c_format("%d", i);
            t[RTU_COL_NAME] = c_format("ch%d", i);
            rtu_table_set_row(rtu(), rtu().append_row(""), t);
        }
        rtu_number_rows(rtu());
    }
    std::vector<std::string> column(int col)
    {
        std::vector<std::string> out;
        for (int r = 0; r < rtu().row_count(); ++r)
            out.push_back(rtu().text(r, col));
        return out;
    }

    quar_dev_profi_io* page = nullptr;
    std::unique_ptr<ui::test_driver> drive;
};

} // namespace profi_io_test
