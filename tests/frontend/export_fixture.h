// The main dialog headless with the description exports on the PROFINET-IO
// page: a fixed export clock (2024-01-02 03:04:05 local), the name field
// "dev1", an empty RTU table, and helpers to list and read what the exports
// left in the temporary data folder.
#pragma once

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/files/esi_export_driver.h"
#include "frontend/files/export_drivers.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/pages/rtu_rows.h"
#include "tests/frontend/main_fixture.h"

namespace exptest {

namespace fs = std::filesystem;

class export_fixture : public fetest::main_dialog_test {
protected:
    void SetUp() override
    {
        main_dialog_test::SetUp();
        dlg().workers().export_clock = [] { return start_time(); };
        page_ = dlg().profi_io_page();
        ASSERT_NE(page_, nullptr);
        pdrv_ = std::make_unique<ui::test_driver>(*page_);
        page_->rtu_table()->delete_all_rows();
        page_->set_text(PIO_ID_NAME_EDIT, "dev1");
    }
    void TearDown() override
    {
        if (dlg_)
            esi_export_join(dlg().workers());
        pdrv_.reset();
        main_dialog_test::TearDown();
    }

    static std::time_t start_time()
    {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 0;
        t.tm_mday = 2;
        t.tm_hour = 3;
        t.tm_min = 4;
        t.tm_sec = 5;
        t.tm_isdst = -1;
        return std::mktime(&t);
    }

    // RTU table rows as a user would leave them (not yet stored).
    void set_rtu_rows(const std::vector<rtu_row_texts>& rows)
    {
        CEditListCtrl* t = page_->rtu_table();
        t->delete_all_rows();
        for (const rtu_row_texts& r : rows)
            rtu_table_set_row(*t, t->append_row(""), r);
        rtu_number_rows(*t);
    }
    static rtu_row_texts rtu_row(const std::string& name, const std::string& count = "2",
                                 const std::string& port = "COM1")
    {
        rtu_row_texts r = rtu_first_row();
        r[RTU_COL_NAME] = name;
        r[RTU_COL_COUNT] = count;
        r[RTU_COL_PORT] = port;
        return r;
    }

    // The regular files of the data folder whose names end with `ext`.
    std::vector<fs::path> files(const std::string& ext) const
    {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(data_.path()))
            if (e.is_regular_file() && e.path().extension() == ext)
                out.push_back(e.path());
        return out;
    }
    static std::string read(const fs::path& p)
    {
        std::string s;
        EXPECT_TRUE(read_file_bytes(p, &s)) << p;
        return s;
    }
    // Pumps until no ESI generation runs and its posts are shown.
    bool wait_esi_done()
    {
        const bool ended = pump_until([this] { return dlg().workers().esi_export.state.load() != WORKER_RUNNING; });
        drv().pump(20);
        return ended;
    }
    // Keeps a copy of a generated file under test-output/drivers/.
    static void keep(const fs::path& p)
    {
        fs::copy_file(p, testsupport::output_dir("drivers") / p.filename(), fs::copy_options::overwrite_existing);
    }

    quar_dev_profi_io* page_ = nullptr;
    std::unique_ptr<ui::test_driver> pdrv_;
};

} // namespace exptest
