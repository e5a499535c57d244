/*
 * Builds the About box from a fixed table of two controls: a version label and a default OK
 * button, in a 170 by 62 dialog.
 */
#include "frontend/main/about_dlg.h"

namespace {

constexpr ui::control_spec dialog_100[] = {
    {-1, ui::kind::static_text, 40, 14, 119, 8, "RKXX Management Version 1.1"},
    {ui::id_ok, ui::kind::button, 113, 41, 50, 14, "确定", ui::style::default_button},
};

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : ui::dialog({.resource_id = 100, .caption = "RKXX Management", .w = 170, .h = 62, .controls = dialog_100}, parent)
{
}
