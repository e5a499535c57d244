/*
 * Collects the old password, the new one and its repeat. On OK each edit box is converted into a
 * fixed UTF-16 member, and then the dialog ends. fill_payload converts each member to UTF-8 and
 * writes it into three consecutive fields of LINK_PASSWORD_FIELD bytes. wipe clears both the
 * members and the edit boxes, so it belongs after fill_payload, and the destructor clears the
 * members again.
 */
#include "frontend/device/quar_pass_adj_dlg.h"

#include <cstring>
#include <string>

#include "platform/text/text.h"

namespace {

// Dialog 147. The resource texts are replaced when the dialog opens.
constexpr ui::control_spec dialog_147[] = {
    {PASS_ADJ_ID_OLD_LABEL, ui::kind::static_text, 10, 12, 76, 10, "Old Password:"},
    {PASS_ADJ_ID_OLD, ui::kind::edit, 88, 10, 106, 12, "", ui::style::password},
    {PASS_ADJ_ID_NEW_LABEL, ui::kind::static_text, 10, 30, 76, 10, "New Password:"},
    {PASS_ADJ_ID_NEW, ui::kind::edit, 88, 28, 106, 12, "", ui::style::password},
    {PASS_ADJ_ID_AGAIN_LABEL, ui::kind::static_text, 10, 48, 76, 10, "New Password Again:"},
    {PASS_ADJ_ID_AGAIN, ui::kind::edit, 88, 46, 106, 12, "", ui::style::password},
    {ui::id_ok, ui::kind::button, 52, 70, 50, 14, "OK", ui::style::default_button},
    {ui::id_cancel, ui::kind::button, 112, 70, 50, 14, "Cancel"},
};

// One edit into one member: at most 31 characters and the terminator.
void read_password_field(const ui::dialog& d, int id, char16_t* member)
{
    // The UTF-8 copy of the typed text is wiped once converted, so that plain text does not stay
    // in the heap.
    std::string typed = d.text(id);
    utf8_to_wide(typed, member, PASSWORD_FIELD_CHARS);
    wipe_string(typed);
}

void put_field(const char16_t* member, uint8_t* field)
{
    // Four bytes per UTF-16 unit covers every possible UTF-8 expansion of the member. The member
    // is read up to its terminator.
    char utf8[PASSWORD_FIELD_CHARS * 4] = {};
    const size_t n = wide_to_utf8(std::u16string_view(member), utf8, sizeof utf8);
    password_field_fill(std::string_view(utf8, n), field);
    wipe_bytes(utf8, sizeof utf8);
}

} // namespace

quar_pass_adj_dlg::quar_pass_adj_dlg(QWidget* parent)
    : ui::dialog({.resource_id = 147, .caption = "Password", .w = 204, .h = 92, .controls = dialog_147}, parent)
{
    // The OK handler reads the fields before the dialog closes, so the members still hold the
    // texts after run_modal returns.
    on(ui::event_kind::command, ui::id_ok, [this] { on_ok(); });
}

quar_pass_adj_dlg::~quar_pass_adj_dlg()
{
    wipe_bytes(old_, sizeof old_);
    wipe_bytes(new_, sizeof new_);
    wipe_bytes(again_, sizeof again_);
}

void quar_pass_adj_dlg::on_init()
{
    set_caption("更改密码");
    set_text(ui::id_ok, "确认");
    set_text(PASS_ADJ_ID_NEW_LABEL, "输入新密码:");
    set_text(PASS_ADJ_ID_AGAIN_LABEL, "再次输入新密码:");
    set_text(PASS_ADJ_ID_OLD_LABEL, "原始密码:");
    set_text(ui::id_cancel, "取消");
}

void quar_pass_adj_dlg::on_ok()
{
    read_password_field(*this, PASS_ADJ_ID_OLD, old_);
    read_password_field(*this, PASS_ADJ_ID_NEW, new_);
    read_password_field(*this, PASS_ADJ_ID_AGAIN, again_);
    end_dialog(ui::id_ok);
}

void quar_pass_adj_dlg::fill_payload(uint8_t payload[PASSWORD_CHANGE_DATA_SIZE]) const
{
    put_field(old_, payload);
    put_field(new_, payload + LINK_PASSWORD_FIELD);
    put_field(again_, payload + 2 * LINK_PASSWORD_FIELD);
}

void quar_pass_adj_dlg::wipe()
{
    wipe_bytes(old_, sizeof old_);
    wipe_bytes(new_, sizeof new_);
    wipe_bytes(again_, sizeof again_);
    for (int id : {PASS_ADJ_ID_OLD, PASS_ADJ_ID_NEW, PASS_ADJ_ID_AGAIN})
        set_text(id, "");
}
