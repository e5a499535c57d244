/*
 * Creates each page as a child window of the main dialog and keeps both pointers.
 */
#include "frontend/pages/settings_page.h"

#include "frontend/door/main_door.h"

settings_page::settings_page(const ui::dialog_spec& spec, main_door& main, config_workspace& ws)
    : ui::dialog(spec, main.widget(), ui::dialog::window::child), main_(&main), ws_(&ws)
{
}

settings_page::~settings_page() = default;
