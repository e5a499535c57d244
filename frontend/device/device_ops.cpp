#include "frontend/device/device_ops.h"

#include <algorithm>
#include <memory>
#include <system_error>
#include <vector>

#include "frontend/device/device_request.h"
#include "frontend/main/device_selection.h"
#include "frontend/device/main_login_owner.h"
#include "frontend/main/rovd_route_main.h"
#include "frontend/files/settings_files.h"
#include "config/dev_file.h"
#include "link/link_payload.h"
#include "platform/text/text.h"
#include "platform/ui/window_ref.h"

namespace {

constexpr const char* TEXT_WAIT = "......";
constexpr const char* TEXT_SYSTEM_ERROR = "系统错误";
constexpr const char* TEXT_READ_NO_DEVICE = "先选择读取的设备";
constexpr const char* TEXT_READ_FAILED = "读取设备配置错误";
constexpr const char* TEXT_READ_BAD_MAGIC = "读取设备配置MAGIC错误";
constexpr const char* TEXT_READ_OK = "读取OK";
constexpr const char* TEXT_LAN_DEVICE_ERROR = "局域网设备错误";
constexpr const char* TEXT_WRITE_SEND_FAILED = "更新设备数据发送错误";
constexpr const char* TEXT_WRITE_OK = "更新设备成功";
constexpr const char* TEXT_WRITE_REFUSED = "更新设备RSP失败";
constexpr const char* TEXT_VERSION_FAILED = "读取固件版本失败";
constexpr const char* TEXT_NOT_SUPPORTED = "固件版本不支持此操作";
constexpr const char* NAME_LABEL_FORMAT = "当前设备名称 <%s>";
constexpr size_t NAME_LABEL_CHARS = 65;   // at most 64 characters
constexpr size_t VERSION_STATUS_CHARS = 512; // at most 511 characters

// What each operation sends and waits for.
struct op_spec {
    uint32_t command;
    uint32_t reply;
    size_t cap;
    int seconds;
};
constexpr op_spec OP_READ_CONFIG{LINK_CMD_READ_CONFIG, LINK_RSP_READ_CONFIG, LINK_CAP_CONFIG, 5};
constexpr op_spec OP_WRITE_CONFIG{LINK_CMD_WRITE_CONFIG, LINK_RSP_WRITE_CONFIG, LINK_CAP_CONFIG, 5};
constexpr op_spec OP_READ_VERSION{LINK_CMD_READ_VERSION, LINK_RSP_READ_VERSION, LINK_CAP_VERSION, 3};

// One run of a worker: the snapshot it was given, and what it got back.
struct op_job {
    device_op op = device_op::read_config;
    device_record dev;
    op_spec spec{};
    std::vector<uint8_t> buf; // the request, then the reply data over it
    size_t request_len = 0;
    rovd_route_main* dlg = nullptr; // reached only on the user-interface thread
    ui::window_ref win;
    uint64_t seq = 0;
    int rc = -1;
    size_t reply_len = 0;
};

// The run whose result may still be shown; a result of another run (one
// stopped by the close) is dropped.
uint64_t g_op_seq = 0;

void end_op()
{
    g_device_op_ctx.state.store(WORKER_ENDED);
}

// ---------------------------------------------------------------- results
// These run on the user-interface thread, after the worker.

void finish_read_config(op_job& j)
{
    rovd_route_main& dlg = *j.dlg;
    if (j.rc < 0) {
        dlg.status_set(TEXT_READ_FAILED);
        return;
    }
    // Only the bytes the reply carried count: the buffer may still hold a
    // stray reply of another code behind a short one.
    const size_t n = std::min(j.reply_len, j.buf.size());
    device_config image;
    if (dev_file_parse(j.buf.data(), n, &image) != dev_read_result::ok) {
        dlg.status_set(TEXT_READ_BAD_MAGIC);
        return;
    }
    dlg.config() = image; // zeros behind a short image
    dlg.set_text(MAIN_ID_NAME_LABEL,
                 view_text_cut(c_format(NAME_LABEL_FORMAT, std::string(dlg.config().name()).c_str()), NAME_LABEL_CHARS));
    reload_pages(dlg);
    dlg.status_set(TEXT_READ_OK);
}

void finish_write_config(op_job& j)
{
    const char* t = TEXT_WRITE_SEND_FAILED;
    if (j.rc >= 0)
        t = (j.reply_len >= 1 && j.buf[0] == 1) ? TEXT_WRITE_OK : TEXT_WRITE_REFUSED;
    j.dlg->status_set(t);
}

void finish_read_version(op_job& j)
{
    rovd_route_main& dlg = *j.dlg;
    if (j.rc < 0) {
        dlg.status_set(TEXT_VERSION_FAILED);
        return;
    }
    const std::string version = version_text_of(j.buf.data(), j.reply_len, j.spec.cap);
    // The label names the image held here, not anything the device said.
    dlg.set_text(MAIN_ID_NAME_LABEL,
                 view_text_cut(c_format(NAME_LABEL_FORMAT, std::string(dlg.config().name()).c_str()), NAME_LABEL_CHARS));
    dlg.status_set(view_text_cut(version, VERSION_STATUS_CHARS)); // shown as it stands, never a format
}

void finish_on_ui(const std::shared_ptr<op_job>& j)
{
    if (j->seq != g_op_seq || g_device_op_ctx.state.load() != WORKER_RUNNING)
        return;
    switch (j->op) {
    case device_op::read_config:
        finish_read_config(*j);
        break;
    case device_op::write_config:
        finish_write_config(*j);
        break;
    case device_op::read_version:
        finish_read_version(*j);
        break;
    case device_op::read_port_map:
    case device_op::write_port_map:
        j->dlg->status_set(TEXT_NOT_SUPPORTED);
        break;
    }
    end_op();
}

// ---------------------------------------------------------------- workers

// Hands the result to the user-interface thread; when the window is gone
// nobody is left to show it and the context is idle again.
void hand_back(worker_ctx* ctx, const std::shared_ptr<op_job>& j)
{
    if (!ui::post(j->win, [j] { finish_on_ui(j); }))
        ctx->state.store(WORKER_ENDED);
}

int request(worker_ctx* ctx, op_job& j)
{
    login_cancel_word_set(&ctx->state);
    const int rc = device_request(j.dev, j.dlg, j.buf.data(), j.request_len, j.spec.cap, j.spec.reply,
                                  j.spec.seconds, &ctx->state, &j.reply_len);
    login_cancel_word_set(nullptr);
    return rc;
}

void request_and_hand_back(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    j->rc = request(ctx, *j);
    hand_back(ctx, j);
}

// Returns the reply's data length or -1.
int request_read_config(worker_ctx* ctx, op_job& j)
{
    return request(ctx, j) < 0 ? -1 : static_cast<int>(j.reply_len);
}

int request_write_config(worker_ctx* ctx, op_job& j)
{
    return request(ctx, j) < 0 ? -1 : static_cast<int>(j.reply_len);
}

void read_config_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    j->rc = request_read_config(ctx, *j) < 0 ? -1 : 1;
    hand_back(ctx, j);
}

void write_config_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    j->rc = request_write_config(ctx, *j) < 0 ? -1 : 1;
    hand_back(ctx, j);
}

void read_version_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    request_and_hand_back(ctx, std::move(j));
}

// The port-map commands are not supported by the firmware: nothing is sent.
void read_port_map_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    hand_back(ctx, j);
}

void write_port_map_thread(worker_ctx* ctx, std::shared_ptr<op_job> j)
{
    hand_back(ctx, j);
}

} // namespace

std::string version_text_of(const uint8_t* data, size_t len, size_t cap)
{
    size_t n = std::min(len, cap);
    if (cap > 0 && n >= cap)
        n = cap - 1; // room for the terminator
    return std::string(bounded_cstr(data, n));
}

bool device_op_busy()
{
    return g_device_op_ctx.state.load() == WORKER_RUNNING;
}

int device_op_start(rovd_route_main& dlg, device_op op)
{
    if (device_op_busy()) {
        dlg.status_set(DEVICE_OP_BUSY_TEXT);
        return -1;
    }
    auto j = std::make_shared<op_job>();
    j->op = op;
    j->dlg = &dlg;
    j->win = dlg.ref();

    void (*routine)(worker_ctx*, std::shared_ptr<op_job>) = nullptr;
    if (op == device_op::read_port_map || op == device_op::write_port_map) {
        routine = op == device_op::read_port_map ? read_port_map_thread : write_port_map_thread;
    } else {
        std::optional<device_record> dev = get_selected_device(dlg);
        if (!dev) {
            dlg.status_set(op == device_op::read_config ? TEXT_READ_NO_DEVICE : TEXT_LAN_DEVICE_ERROR);
            return -1;
        }
        j->dev = std::move(*dev);
        dlg.status_set(TEXT_WAIT);
        switch (op) {
        case device_op::read_config:
            j->spec = OP_READ_CONFIG;
            routine = read_config_thread;
            break;
        case device_op::write_config:
            j->spec = OP_WRITE_CONFIG;
            routine = write_config_thread;
            break;
        default:
            j->spec = OP_READ_VERSION;
            routine = read_version_thread;
            break;
        }
        // One buffer for the request and its reply.
        j->buf.assign(std::max(j->spec.cap, LINK_CODE_SIZE + DEVICE_CONFIG_SIZE), 0);
        link_put_u32(j->buf.data(), j->spec.command);
        j->request_len = LINK_CODE_SIZE;
        if (op == device_op::write_config) {
            // The pages commit their editors and write the image here, on
            // the user-interface thread; the worker sends this copy.
            store_all_pages(dlg);
            std::copy(dlg.config().raw.begin(), dlg.config().raw.end(), j->buf.begin() + LINK_CODE_SIZE);
            j->request_len += DEVICE_CONFIG_SIZE;
        }
    }

    worker_ctx& ctx = g_device_op_ctx;
    if (ctx.thread.joinable())
        ctx.thread.join(); // the last worker has handed its result back already
    if (j->dev.mode == DEVICE_MODE_LOCAL)
        ctx.peer = make_ipv4(j->dev.info.ipv4(), LINK_PORT);
    j->seq = ++g_op_seq;
    ctx.state.store(WORKER_RUNNING);
    ctx.owner = &dlg;
    try {
        ctx.thread = std::thread(routine, &ctx, j);
    } catch (const std::system_error&) {
        ctx.state.store(WORKER_ENDED);
        if (op == device_op::write_config)
            dlg.status_set(TEXT_SYSTEM_ERROR);
        return -1;
    }
    return 1;
}

void device_ops_stop(rovd_route_main& dlg)
{
    worker_ctx& ctx = g_device_op_ctx;
    int32_t running = WORKER_RUNNING;
    ctx.state.compare_exchange_strong(running, WORKER_STOP);
    // A worker waiting for the password gives up at state 0; a dialog that
    // is already open is closed as if cancelled.
    if (dlg.pass_in_dlg().isVisible())
        dlg.pass_in_dlg().end_dialog(ui::id_cancel);
    if (ctx.thread.joinable())
        ctx.thread.join();
    ++g_op_seq; // a result still queued is not shown
    ctx.clear();
}
