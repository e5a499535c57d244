#include "ops/patch_run.h"

#include <memory>
#include <mutex>

#include "link/command_link.h"
#include "link/local_conn.h"
#include "link/proto_requests.h"
#include "ops/patch_files.h"
#include "ops/patch_script.h"
#include "platform/files/files.h"
#include "platform/net/net_stream.h"
#include "platform/net/sock.h"
#include "platform/text/text.h"

namespace {

// One of the PATCH_TEXT_ device lines: "%d" becomes the index, each "%s"
// the next text (up to its first NUL, as printf's %s takes it).
std::string patch_text(const char* pattern, int index, const char* first = "", const char* second = "")
{
    std::string out;
    const char* texts[] = {first, second};
    size_t next = 0;
    for (const char* p = pattern; *p; ++p) {
        if (p[0] == '%' && p[1] == 'd') {
            out += std::to_string(index);
            ++p;
        } else if (p[0] == '%' && p[1] == 's' && next < 2) {
            out += texts[next++];
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

// A list file is a few lines; anything this large is not one.
constexpr size_t LIST_FILE_MAX = 16u << 20;

// Guards ctx.sock between the run (which opens and closes it) and a stop on
// another thread (which only shuts it down).
std::mutex g_sock_lock;

void set_ctx_sock(worker_ctx& ctx, int sock)
{
    std::lock_guard<std::mutex> g(g_sock_lock);
    ctx.sock = sock;
}

// The local file and device path of a copy line. false when the line cannot
// be run as written (nothing is cut or guessed).
bool prepare_copy(patch_line_kind k, std::string_view line, const std::string& folder, patch_copy* copy,
                  std::string* local, uint64_t* size)
{
    if (patch_split_copy(k, line, copy) != patch_split_error::none)
        return false;
    return patch_resolve_source(utf8_path(folder), copy->source, local, size) == patch_source_result::ok;
}

// What one device's run of the script came to.
struct device_run {
    bool failed = false;
    bool restart = false;
    std::string failed_line;
};

void run_lines(const patch_device_job& job, link_conn& conn, const link_running* running, patch_sink& sink,
               device_run* run)
{
    size_t pos = 0;
    std::string_view line;
    while (running->load() == WORKER_RUNNING && patch_next_line(job.script, &pos, &line)) {
        bool ok = true;
        switch (patch_line_kind_of(line)) {
        case patch_line_kind::copy_file:
            ok = patch_copy_file(conn, running, line, job.folder, sink.progress());
            break;
        case patch_line_kind::copy_image:
            ok = patch_copy_image(conn, running, line, job.folder, sink.progress());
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
        sink.line_result(line, ok);
        if (!ok) {
            run->failed = true;
            run->failed_line = std::string(line);
            return;
        }
    }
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

bool patch_read_list(const std::string& folder, const std::string& list_name, std::string* script)
{
    std::string path;
    uint64_t size = 0;
    if (patch_resolve_source(utf8_path(folder), list_name, &path, &size) != patch_source_result::ok || size == 0 ||
        size > LIST_FILE_MAX)
        return false;
    return read_file_bytes(utf8_path(path), script, LIST_FILE_MAX) && !script->empty();
}

uint64_t patch_progress_range(const std::string& folder, const std::string& script)
{
    const uint64_t total = folder_size(utf8_path(folder));
    return total > script.size() ? total - script.size() : 0;
}

namespace {

// A device's status line: to the sink as it happens, and into the result.
struct line_teller {
    patch_sink& sink;
    patch_device_result& r;
    void operator()(std::string text) const
    {
        sink.status_line(text);
        r.lines.push_back(std::move(text));
    }
};

} // namespace

patch_device_result patch_run_device(const patch_device_job& job, worker_ctx& ctx, patch_sink& sink)
{
    patch_device_result r;
    const line_teller say{sink, r};
    const patch_row& row = job.row;
    const int index = job.index;
    if (row.ip_text.empty()) {
        say(patch_text(PATCH_TEXT_NO_ADDRESS, index));
        return r;
    }
    uint32_t addr = 0;
    if (!parse_ipv4_strict(row.ip_text.c_str(), &addr)) {
        say(patch_text(PATCH_TEXT_BAD_ADDRESS, index, row.ip_text.c_str()));
        return r;
    }
    sink.show_device(row.ip_text, row.name.c_str());
    ctx.peer = ipv4_endpoint(addr, job.port);
    const int sock = tcp_connect_while(ctx.peer, job.connect_seconds, &ctx.state);
    if (sock < 0) {
        say(patch_text(PATCH_TEXT_CONNECT_FAILED, index, row.ip_text.c_str()));
        return r;
    }
    auto conn = std::make_unique<local_link_conn>(sock, job.link);
    set_ctx_sock(ctx, sock);
    // Whatever way this device ends, a stop no longer reaches its socket
    // once the connection goes.
    struct unregister {
        worker_ctx& c;
        ~unregister() { set_ctx_sock(c, -1); }
    } forget{ctx};

    if (device_login(*conn, job.creds, &ctx.state) <= 0) {
        say(patch_text(PATCH_TEXT_LOGIN_FAILED, index, row.ip_text.c_str()));
        return r;
    }
    return patch_run_on(job, *conn, ctx, sink);
}

patch_device_result patch_run_on(const patch_device_job& job, link_conn& conn, worker_ctx& ctx, patch_sink& sink)
{
    patch_device_result r;
    const line_teller say{sink, r};
    const patch_row& row = job.row;
    const int index = job.index;
    sink.progress_start(job.range);

    device_run run;
    run_lines(job, conn, &ctx.state, sink, &run);
    r.ok = !run.failed;
    if (run.failed) {
        say(patch_text(PATCH_TEXT_LINE_FAILED, index, row.name.c_str(), run.failed_line.c_str()));
    } else if (proto_file_end(conn, &ctx.state) != 1) {
        say(patch_text(PATCH_TEXT_END_FAILED, index, row.name.c_str()));
        r.ok = false;
    } else {
        say(patch_text(PATCH_TEXT_DEVICE_OK, index, row.name.c_str()));
    }
    if (run.restart && proto_restart(conn, &ctx.state) < 1) {
        say(PATCH_TEXT_RESTART_FAILED);
        r.ok = false;
    }
    return r;
}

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

void patch_ctx_shutdown(worker_ctx& ctx)
{
    std::lock_guard<std::mutex> g(g_sock_lock);
    if (ctx.sock >= 0)
        sock_shutdown(ctx.sock);
}
