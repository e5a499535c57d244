#include "frontend/device/device_ops.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "frontend/door/main_door.h"
#include "link/search_view.h"
#include "ops/image_ops.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"
#include "platform/ui/window_ref.h"

namespace {

constexpr const char* TEXT_WAIT = "......";
constexpr const char* TEXT_SYSTEM_ERROR = "系统错误";
constexpr const char* TEXT_READ_NO_DEVICE = "先选择读取的设备";
constexpr const char* TEXT_LAN_DEVICE_ERROR = "局域网设备错误";
constexpr const char* TEXT_NOT_SUPPORTED = "固件版本不支持此操作";
constexpr const char* NAME_LABEL_FORMAT = "当前设备名称 <%s>";
constexpr size_t NAME_LABEL_CHARS = 65;   // at most 64 characters

// One run of a worker: the snapshot it was given, and what it got back.
struct op_job {
    device_op op = device_op::read_config;
    device_record dev;
    device_config image;            // write: the image after the page stores
    main_door* dlg = nullptr;       // reached only on the user-interface thread
    credentials* creds = nullptr;   // the login step's password dialog (main_login_owner)
    link_options link;              // a Local device's connection
    ui::window_ref win;
    uint64_t seq = 0;
    image_read_result result;       // read: the image too
};


// ---------------------------------------------------------------- results
// These run on the user-interface thread, after the worker.

void finish_read_config(op_job& j)
{
    main_door& dlg = *j.dlg;
    if (j.result.ok) {
        dlg.config() = j.result.image;
        show_name_label(dlg);
        dlg.reload_pages();
    }
    dlg.status_set(j.result.status);
}

void finish_read_version(op_job& j)
{
    main_door& dlg = *j.dlg;
    // The label names the image held here, not anything the device said.
    if (j.result.ok)
        show_name_label(dlg);
    dlg.status_set(j.result.status);
}

void finish_on_ui(const std::shared_ptr<op_job>& j)
{
    main_workers& w = j->dlg->workers();
    if (j->seq != w.device_op_seq || w.device_op.state.load() != WORKER_RUNNING)
        return;
    switch (j->op) {
    case device_op::read_config:
        finish_read_config(*j);
        break;
    case device_op::write_config:
        // The label names the image the device now holds.
        if (j->result.ok)
            show_name_label(*j->dlg);
        j->dlg->status_set(j->result.status);
        break;
    case device_op::read_version:
        finish_read_version(*j);
        break;
    case device_op::read_port_map:
    case device_op::write_port_map:
        j->dlg->status_set(TEXT_NOT_SUPPORTED);
        break;
    }
    w.device_op.state.store(WORKER_ENDED);
}

// ---------------------------------------------------------------- workers

// Hands the result to the user-interface thread; when the window is gone
// nobody is left to show it and the context is idle again.
void hand_back(worker_ctx* ctx, const std::shared_ptr<op_job>& j)
{
    if (!ui::post(j->win, [j] { finish_on_ui(j); }))
        ctx->state.store(WORKER_ENDED);
}

void op_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    credentials* creds = j->creds;
    switch (j->op) {
    case device_op::read_config:
        j->result = read_image(j->dev, creds, &ctx->state, j->link);
        break;
    case device_op::write_config:
        static_cast<op_result&>(j->result) = write_image(j->dev, j->image, creds, &ctx->state, j->link);
        break;
    case device_op::read_version:
        static_cast<op_result&>(j->result) = read_version(j->dev, creds, &ctx->state, j->link);
        break;
    case device_op::read_port_map:
    case device_op::write_port_map:
        // Not supported by the firmware: nothing is sent.
        break;
    }
    hand_back(ctx, j);
}

} // namespace

void show_name_label(main_door& dlg)
{
    dlg.set_name_label(
        view_text_cut(c_format(NAME_LABEL_FORMAT, std::string(dlg.config().name()).c_str()), NAME_LABEL_CHARS));
}

bool device_op_busy(main_door& dlg)
{
    return dlg.workers().device_op.state.load() == WORKER_RUNNING;
}

int device_op_start(main_door& dlg, device_op op)
{
    if (device_op_busy(dlg)) {
        dlg.status_set(DEVICE_OP_BUSY_TEXT);
        return -1;
    }
    auto j = std::make_shared<op_job>();
    j->op = op;
    j->dlg = &dlg;
    j->creds = &dlg.login();
    j->link = dlg.link_settings();
    j->win = dlg.main_window();

    if (op != device_op::read_port_map && op != device_op::write_port_map) {
        std::optional<device_record> dev = dlg.selected_device();
        if (!dev) {
            dlg.status_set(op == device_op::read_config ? TEXT_READ_NO_DEVICE : TEXT_LAN_DEVICE_ERROR);
            return -1;
        }
        j->dev = std::move(*dev);
        dlg.status_set(TEXT_WAIT);
        if (op == device_op::write_config) {
            // The pages commit their editors and write the image here, on
            // the user-interface thread; the worker sends this copy.
            dlg.store_pages();
            j->image = dlg.config();
        }
    }

    worker_ctx& ctx = dlg.workers().device_op;
    if (ctx.thread.joinable())
        ctx.thread.join(); // the last worker has handed its result back already
    j->seq = ++dlg.workers().device_op_seq;
    ctx.state.store(WORKER_RUNNING);
    try {
        ctx.thread = std::thread(op_thread, &ctx, j);
    } catch (const std::system_error&) {
        ctx.state.store(WORKER_ENDED);
        if (op == device_op::write_config)
            dlg.status_set(TEXT_SYSTEM_ERROR);
        return -1;
    }
    return 1;
}

void device_ops_stop(main_door& dlg)
{
    worker_ctx& ctx = dlg.workers().device_op;
    int32_t running = WORKER_RUNNING;
    ctx.state.compare_exchange_strong(running, WORKER_STOP);
    // A worker waiting for the password gives up at state 0; a dialog that
    // is already open is closed as if cancelled.
    dlg.cancel_password_dialog();
    if (ctx.thread.joinable())
        ctx.thread.join();
    ++dlg.workers().device_op_seq; // a result still queued is not shown
    ctx.clear();
}
