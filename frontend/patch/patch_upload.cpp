#include "frontend/patch/patch_upload.h"

#include <memory>
#include <mutex>
#include <sys/socket.h>

#include "frontend/device/main_login_owner.h"
#include "frontend/patch/patch_files.h"
#include "frontend/patch/patch_script.h"
#include "link/command_link.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "platform/files/files.h"
#include "platform/net/net.h"
#include "platform/text/text.h"

namespace {

// A list file is a few lines; anything this large is not one.
constexpr size_t LIST_FILE_MAX = 16u << 20;

// Guards ctx.sock between the worker (which opens and closes it) and a
// close on the user-interface thread (which only shuts it down).
std::mutex g_sock_lock;

void set_ctx_sock(worker_ctx& ctx, int sock)
{
    std::lock_guard<std::mutex> g(g_sock_lock);
    ctx.sock = sock;
}

// The list file, read whole. false when it is missing, empty, outside the
// folder or too large.
bool read_list_file(const patch_job& job, std::string* script)
{
    std::string path;
    uint64_t size = 0;
    if (patch_resolve_source(job.folder, job.list_name, &path, &size) != patch_source_result::ok || size == 0 ||
        size > LIST_FILE_MAX)
        return false;
    return read_file_bytes(path, script, LIST_FILE_MAX) && !script->empty();
}

// The local file and device path of a copy line. false when the line cannot
// be run as written (nothing is cut or guessed).
bool prepare_copy(patch_line_kind k, std::string_view line, const std::string& folder, patch_copy* copy,
                  std::string* local, uint64_t* size)
{
    if (patch_split_copy(k, line, copy) != patch_split_error::none)
        return false;
    return patch_resolve_source(folder, copy->source, local, size) == patch_source_result::ok;
}

// What one device's run of the script came to.
struct device_run {
    bool failed = false;
    bool restart = false;
    std::string failed_line;
};

void run_lines(const std::string& script, const patch_job& job, link_conn& conn, const link_running* running,
               device_run* run)
{
    size_t pos = 0;
    std::string_view line;
    while (running->load() == WORKER_RUNNING && patch_next_line(script, &pos, &line)) {
        bool ok = true;
        switch (patch_line_kind_of(line)) {
        case patch_line_kind::copy_file:
            ok = patch_copy_file(conn, running, line, job.folder, job.view->progress());
            break;
        case patch_line_kind::copy_image:
            ok = patch_copy_image(conn, running, line, job.folder, job.view->progress());
            break;
        case patch_line_kind::reboot:
            run->restart = true; // sent after the last line
            break;
        case patch_line_kind::comment:
            break;
        case patch_line_kind::shell:
            // Its outcome is not examined; a line that does not fit the
            // request is never cut (a cut shell line is another command).
            if (line.size() > LINK_RUN_LINE_MAX)
                ok = false;
            else
                (void)proto_run_line(conn, running, line);
            break;
        }
        if (!ok) {
            run->failed = true;
            run->failed_line = std::string(line);
            return;
        }
    }
}

// One device: connect, log in, run the script, end it, restart. true when
// every step of that device succeeded.
bool update_device(const patch_job& job, worker_ctx& ctx, const std::string& script, uint64_t range, int index,
                   const patch_row& row)
{
    patch_view& view = *job.view;
    if (row.ip_text.empty()) {
        view.status_line(c_format("device indx=%d IP info null update failed", index));
        return false;
    }
    uint32_t addr = 0;
    if (!parse_ipv4_strict(row.ip_text.c_str(), &addr)) {
        view.status_line(c_format("device indx=%d IP=<%s> failed", index, row.ip_text.c_str()));
        return false;
    }
    view.show_device(row.ip_text, row.name);
    ctx.peer = make_ipv4(addr, job.port);
    const int sock = tcp_connect_while(ctx.peer, job.connect_seconds, &ctx.state);
    if (sock < 0) {
        view.status_line(c_format("device indx=%d IP=<%s> connect failed", index, row.ip_text.c_str()));
        return false;
    }
    auto conn = std::make_unique<local_link_conn>(sock);
    set_ctx_sock(ctx, sock);
    // Whatever way this device ends, the close no longer reaches its socket
    // once the connection goes.
    struct unregister {
        worker_ctx& c;
        ~unregister() { set_ctx_sock(c, -1); }
    } forget{ctx};

    login_cancel_word_set(&ctx.state);
    const int login = device_login(*conn, job.owner, &ctx.state);
    login_cancel_word_set(nullptr);
    if (login <= 0) {
        view.status_line(c_format("device indx=%d IP=<%s> password failed", index, row.ip_text.c_str()));
        return false;
    }
    view.progress_start(range);
    view.enable_buttons(false);

    device_run run;
    run_lines(script, job, *conn, &ctx.state, &run);
    bool ok = !run.failed;
    if (run.failed) {
        view.status_line(c_format("device indx=%d Name=<%s> file=<%s> failed", index, row.name.c_str(),
                                  run.failed_line.c_str()));
    } else if (proto_file_end(*conn, &ctx.state) != 1) {
        view.status_line(c_format("device indx=%d Name=<%s> file end failed", index, row.name.c_str()));
        ok = false;
    } else {
        view.status_line(c_format("device indx=%d Name=<%s> OK", index, row.name.c_str()));
    }
    if (run.restart && proto_restart(*conn, &ctx.state) < 1) {
        view.status_line(PATCH_TEXT_RESTART_FAILED);
        ok = false;
    }
    return ok;
}

// Sends the file of a copy line after its start request. The bytes the
// sender confirmed, or -1.
using sender_fn = long long (*)(link_conn&, const link_running*, std::string_view, progress_sink*);
using start_fn = int (*)(link_conn&, const link_running*, std::string_view, uint32_t);

bool copy_with(patch_line_kind k, start_fn start, sender_fn send, link_conn& conn, const link_running* running,
               std::string_view line, const std::string& folder, progress_sink* sink, std::string* local,
               patch_copy* copy)
{
    uint64_t size = 0;
    if (!prepare_copy(k, line, folder, copy, local, &size))
        return false;
    if (start(conn, running, copy->device_path, static_cast<uint32_t>(size)) != 1)
        return false;
    // Done only when every byte went out and was acknowledged: a file that
    // was broken off (or changed size meanwhile) is not on the device.
    const long long sent = send(conn, running, *local, sink);
    return sent >= 0 && static_cast<uint64_t>(sent) == size;
}

} // namespace

bool patch_copy_file(link_conn& conn, const link_running* running, std::string_view line, const std::string& folder,
                     progress_sink* sink)
{
    std::string local;
    patch_copy copy;
    return copy_with(patch_line_kind::copy_file, proto_file_start, proto_file_send, conn, running, line, folder,
                     sink, &local, &copy);
}

bool patch_copy_image(link_conn& conn, const link_running* running, std::string_view line,
                      const std::string& folder, progress_sink* sink)
{
    std::string local;
    patch_copy copy;
    if (!copy_with(patch_line_kind::copy_image, proto_image_start, proto_image_send, conn, running, line, folder,
                   sink, &local, &copy))
        return false;
    uint16_t crc = 0;
    if (file_crc16(local, &crc) != 1)
        return false;
    // The kind is judged after the image went out, as the device expects
    // the check only for the two images it knows.
    const uint32_t kind = patch_image_kind(copy.target_name);
    if (kind == 0)
        return false;
    return proto_image_check(conn, running, kind, crc) == 1;
}

int patch_run_script(const patch_job& job, worker_ctx& ctx)
{
    patch_view& view = *job.view;
    std::string script;
    if (!read_list_file(job, &script)) {
        view.status_line(PATCH_TEXT_LIST_ERROR);
        view.enable_buttons(true);
        return -1;
    }
    const uint64_t total = folder_size(job.folder);
    const uint64_t range = total > script.size() ? total - script.size() : 0;
    int failed = 0;
    int index = 0;
    for (const patch_row& row : job.rows) {
        if (ctx.state.load() != WORKER_RUNNING)
            break;
        if (!update_device(job, ctx, script, range, index, row))
            ++failed;
        ++index;
    }
    if (failed == 0 && index == static_cast<int>(job.rows.size()))
        view.status_line(PATCH_TEXT_ALL_OK);
    else
        view.status_line(c_format("更新失败: %d/%d", failed + static_cast<int>(job.rows.size()) - index,
                                  static_cast<int>(job.rows.size())));
    view.enable_buttons(true);
    return failed;
}

void patch_ctx_shutdown(worker_ctx& ctx)
{
    std::lock_guard<std::mutex> g(g_sock_lock);
    if (ctx.sock >= 0)
        ::shutdown(ctx.sock, SHUT_RDWR);
}
