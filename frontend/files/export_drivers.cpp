#include "frontend/files/export_drivers.h"

#include "frontend/files/esi_export_driver.h"
#include "frontend/files/gsdml_export_driver.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/quar_dev_profi_io.h"
#include "frontend/door/main_door.h"
#include "platform/text/calendar.h"

namespace {

std::function<std::time_t()>& export_clock()
{
    static std::function<std::time_t()> clock;
    return clock;
}

} // namespace

void install_export_drivers()
{
    quar_dev_profi_io::set_gsdml_hook([](quar_dev_profi_io& page) { export_gsdml(page); });
    quar_dev_profi_io::set_esi_hook([](quar_dev_profi_io& page) { start_esi_export(page); });
}

void set_export_clock(std::function<std::time_t()> clock) { export_clock() = std::move(clock); }

std::time_t export_now() { return export_clock() ? export_clock()() : std::time(nullptr); }

std::tm export_local_time(std::time_t t)
{
    std::tm local{};
    local_time(t, &local);
    return local;
}

void store_export_pages(quar_dev_profi_io& page)
{
    if (main_door* main = page.main_dialog())
        main->store_base_page();
    page.store_config();
}
