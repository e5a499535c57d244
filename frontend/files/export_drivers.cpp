/*
 * Supplies the PROFINET-IO page's two export callbacks and what both exports share: their start
 * time, its local broken-down form, and the page stores run before generating.
 */
#include "frontend/files/export_drivers.h"

#include "frontend/files/esi_export_driver.h"
#include "frontend/files/gsdml_export_driver.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/door/main_door.h"
#include "platform/text/calendar.h"

profi_io_exports export_drivers()
{
    return {[](quar_dev_profi_io& page) { export_gsdml(page); },
            [](quar_dev_profi_io& page) { start_esi_export(page); }};
}

std::time_t export_now(quar_dev_profi_io& page)
{
    const main_workers& w = page.main_dialog()->workers();
    // A clock held in the workers takes precedence, so a test gets a fixed date in the generated
    // names.
    return w.export_clock ? w.export_clock() : std::time(nullptr);
}

std::tm export_local_time(std::time_t t)
{
    std::tm local{};
    local_time(t, &local);
    return local;
}

void store_export_pages(quar_dev_profi_io& page)
{
    // Without a main dialog, only the page's own store runs.
    if (main_door* main = page.main_dialog())
        main->store_base_page();
    page.store_config();
}
