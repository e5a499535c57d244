/*
 * Builds settings page 162, 425 by 262 units, holding one empty static text control at 7,7.
 */
#include "frontend/quar_dev_profi_io.h"

namespace {

constexpr ui::control_spec page_162[] = {
    {-1, ui::kind::static_text, 7, 7, 200, 10, ""},
};

} // namespace

quar_dev_profi_io::quar_dev_profi_io(rovd_route_main& main, config_workspace& ws)
    : settings_page({.resource_id = 162, .w = 425, .h = 262, .controls = page_162}, main, ws)
{
}
