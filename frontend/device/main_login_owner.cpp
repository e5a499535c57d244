#include "frontend/device/main_login_owner.h"

#include <cstring>
#include <memory>

#include "ops/password_text.h"
#include "frontend/device/quar_pass_in_dlg.h"
#include "link/login_owner.h"
#include "platform/ui/window_ref.h"

namespace {

// Where the user-interface thread leaves the password for the waiting
// worker. Shared with the call, so a call given up on still has somewhere
// to write; wiped when the last holder lets go.
struct password_box {
    char utf8[LOGIN_PASSWORD_BUF] = {};
    ~password_box() { wipe_bytes(utf8, sizeof utf8); }
};

} // namespace

bool ask_password_in(quar_pass_in_dlg& dlg, const ui::window_ref& win, char* utf8, size_t cap,
                     const std::atomic<int32_t>* stop)
{
    if (!utf8 || cap == 0)
        return false;
    utf8[0] = '\0';
    auto box = std::make_shared<password_box>();
    quar_pass_in_dlg* d = &dlg;
    // Runs on the user-interface thread; on that thread itself (reboot) at
    // once. A call cancelled before it started never runs, so `d` is only
    // used while the window that owns it exists.
    const ui::call_result r = ui::call_blocking(
        win,
        [d, box] {
            const int res = d->run_modal();
            if (res == ui::id_ok)
                d->password_utf8(box->utf8, sizeof box->utf8);
            d->wipe();
            return res;
        },
        stop);
    if (!r.done || r.value != ui::id_ok)
        return false;
    const size_t n = strnlen(box->utf8, sizeof box->utf8 - 1);
    const size_t take = n < cap - 1 ? n : cap - 1;
    std::memcpy(utf8, box->utf8, take);
    utf8[take] = '\0';
    return true;
}
