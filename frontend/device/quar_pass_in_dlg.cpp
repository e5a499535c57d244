/*
 * Builds dialog 146 from the control table and relabels it when it opens. On OK the masked edit is
 * copied into a fixed char16_t member and the dialog closes. The caller then reads that member as
 * UTF-8 through password_utf8 and clears it with wipe; the destructor wipes it again.
 */
#include "frontend/device/quar_pass_in_dlg.h"

#include <string>

#include "platform/text/text.h"

namespace {

// Dialog 146. The resource texts are replaced when the dialog opens.
constexpr ui::control_spec dialog_146[] = {
    {PASS_IN_ID_LABEL, ui::kind::static_text, 10, 12, 44, 10, "Password:"},
    {PASS_IN_ID_EDIT, ui::kind::edit, 58, 10, 110, 12, "", ui::style::password},
    {ui::id_ok, ui::kind::button, 40, 34, 50, 14, "OK", ui::style::default_button},
    {ui::id_cancel, ui::kind::button, 100, 34, 50, 14, "Cancel"},
};

} // namespace

quar_pass_in_dlg::quar_pass_in_dlg(QWidget* parent)
    : ui::dialog({.resource_id = 146, .caption = "Password", .w = 180, .h = 56, .controls = dialog_146}, parent)
{
    on(ui::event_kind::command, ui::id_ok, [this] { on_ok(); });
}

quar_pass_in_dlg::~quar_pass_in_dlg()
{
    // Wiped here as well, so a password that the caller never read or wiped does not outlive the
    // dialog.
    wipe_bytes(password_, sizeof password_);
}

void quar_pass_in_dlg::on_init()
{
    set_caption("输入密码");
    set_text(ui::id_ok, "确认");
    set_text(PASS_IN_ID_LABEL, "密码:");
    set_text(ui::id_cancel, "取消");
}

void quar_pass_in_dlg::on_ok()
{
    std::string typed = text(PASS_IN_ID_EDIT);
    // The member is filled up to PASSWORD_FIELD_CHARS, and then the UTF-8 copy is wiped, so only
    // the member holds the password.
    utf8_to_wide(typed, password_, PASSWORD_FIELD_CHARS); // at most 31 characters
    wipe_string(typed);
    end_dialog(ui::id_ok);
}

void quar_pass_in_dlg::password_utf8(char* out, size_t cap) const
{
    // The view reads the member up to its first zero, so an untouched or wiped member gives an
    // empty view.
    wide_to_utf8(std::u16string_view(password_), out, cap);
}

void quar_pass_in_dlg::wipe()
{
    wipe_bytes(password_, sizeof password_);
    set_text(PASS_IN_ID_EDIT, "");
}
