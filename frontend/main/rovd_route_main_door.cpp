// The main dialog as the door of the rooms (main_door): each call maps onto
// its device list, pages, name label and password dialogs.
#include "frontend/main/rovd_route_main.h"

#include "frontend/controls/edit_list_ctrl.h"
#include "frontend/device/main_login_owner.h"
#include "frontend/main/device_selection.h"
#include "frontend/pages/quar_dev_base.h"
#include "frontend/pages/settings_page.h"

// Delegates to get_selected_device, whose result is a value copy that a worker can carry without
// touching the device list.
std::optional<device_record> rovd_route_main::selected_device()
{
    return get_selected_device(*this);
}

std::vector<device_row> rovd_route_main::selected_rows()
{
    std::vector<device_row> rows;
    CEditListCtrl* l = device_list_ctrl();
    // Without a list control the caller gets an empty vector, not a failure.
    if (!l)
        return rows;
    // One device_row per selected row, its four texts taken from the name, address, MAC and mode
    // columns in that order.
    for (int r : l->selected_rows())
        rows.push_back({l->text(r, VIEW_COL_NAME), l->text(r, VIEW_COL_ADDRESS), l->text(r, VIEW_COL_MAC),
                        l->text(r, VIEW_COL_MODE)});
    return rows;
}

std::optional<device_record> rovd_route_main::find_device(int32_t mode, const mac_address& mac)
{
    return find_device_record(mode, mac, *search_.devices);
}

void rovd_route_main::show_name_in_list(std::string_view utf8_name)
{
    show_config_name_in_list(utf8_name, *this);
}

void rovd_route_main::store_pages()
{
    // settings_pages() gives basic, IP and PROFINET IO in that order, and the null entries left
    // once the dialog has closed are skipped.
    for (settings_page* p : settings_pages())
        if (p)
            p->store_config();
}

void rovd_route_main::reload_pages()
{
    for (settings_page* p : settings_pages())
        if (p)
            p->load_config();
}

void rovd_route_main::store_base_page()
{
    if (base_)
        base_->store_config();
}

void rovd_route_main::set_name_label(const std::string& utf8)
{
    set_text(MAIN_ID_NAME_LABEL, utf8);
}

void rovd_route_main::cancel_password_dialog()
{
    // A hidden password dialog is left alone, so calling this when none is open does nothing.
    if (pass_in_.isVisible())
        pass_in_.end_dialog(ui::id_cancel);
}

bool rovd_route_main::keep_patch_dialog(child_dialog* d)
{
    // The walk afterwards returns true only when d really is in the list, so an append that did
    // not keep it returns false.
    patch_list_ = node_list_append(patch_list_, d);
    for (const dialog_node* n = patch_list_; n; n = n->next)
        if (n->dlg == d)
            return true;
    return false;
}

bool rovd_route_main::ask_password(char* utf8, size_t cap, const link_running* running)
{
    return ask_password_in(pass_in_, ref(), utf8, cap, running);
}
