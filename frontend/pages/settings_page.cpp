#include "frontend/pages/settings_page.h"

// The main dialog as the pages' parent widget (defined with the main dialog).
QWidget* main_dialog_widget(rovd_route_main& main);

settings_page::settings_page(const ui::dialog_spec& spec, rovd_route_main& main, config_workspace& ws)
    : ui::dialog(spec, main_dialog_widget(main), ui::dialog::window::child), main_(&main), ws_(&ws)
{
}

settings_page::~settings_page() = default;
