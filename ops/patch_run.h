// The patch upload of one device: connect, log in, run the list file line by
// line (shell lines, file and image copies with the image's CRC check), end
// it and restart when the list asks. The list of devices and the loop over
// them are the caller's. It reports through a patch_sink on the calling
// thread and returns what it came to, with the status lines it reported.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/file_upload.h"
#include "link/link_conn.h"
#include "link/worker_ctx.h"
#include "ops/credentials.h"

// Status texts of a patch run.
constexpr const char* PATCH_TEXT_LIST_ERROR = "LAN 补丁文件错误";
constexpr const char* PATCH_TEXT_RESTART_FAILED = "LAN 发送错误";
constexpr const char* PATCH_TEXT_ALL_OK = "成功";
// A device's own status line of the run, as the dialog words it: "%d" is the
// device's index in the list, each "%s" its address, its name or the list
// line it stopped at, in that order. Scripts find the kind of a line by
// these patterns, so they are the one place the words are kept.
constexpr const char* PATCH_TEXT_NO_ADDRESS = "device indx=%d IP info null update failed";
constexpr const char* PATCH_TEXT_BAD_ADDRESS = "device indx=%d IP=<%s> failed";
constexpr const char* PATCH_TEXT_CONNECT_FAILED = "device indx=%d IP=<%s> connect failed";
constexpr const char* PATCH_TEXT_LOGIN_FAILED = "device indx=%d IP=<%s> password failed";
constexpr const char* PATCH_TEXT_LINE_FAILED = "device indx=%d Name=<%s> file=<%s> failed";
constexpr const char* PATCH_TEXT_END_FAILED = "device indx=%d Name=<%s> file end failed";
constexpr const char* PATCH_TEXT_DEVICE_OK = "device indx=%d Name=<%s> OK";

// One device to update, as the device list showed it.
struct patch_row {
    std::string ip_text; // column 1
    std::string name;    // column 0
};

// Where a run reports. Called on the running thread.
class patch_sink {
public:
    virtual ~patch_sink() = default;
    // One status line (UTF-8).
    virtual void status_line(const std::string& utf8) = 0;
    // The device being updated.
    virtual void show_device(const std::string& ip_text, const std::string& name) = 0;
    // The device logged in: the copies of `range` bytes begin.
    virtual void progress_start(uint64_t range) = 0;
    // Where the file senders report WM_FILE_PROGRESS.
    virtual progress_sink* progress() = 0;
    // One line of the list file was run (comments and the restart line
    // included); ok false for the line the device's run stopped at.
    virtual void line_result(std::string_view line, bool ok)
    {
        (void)line;
        (void)ok;
    }
};

// The list file `list_name` inside `folder`, read whole. false when it is
// missing, empty, outside the folder or too large. Folder and name here (and
// in patch_device_job) are UTF-8 text.
bool patch_read_list(const std::string& folder, const std::string& list_name, std::string* script);

// The progress range of one device: the patch folder's size without the
// list file's.
uint64_t patch_progress_range(const std::string& folder, const std::string& script);

struct patch_device_job {
    std::string folder;        // the patch folder
    std::string script;        // the list file's text
    uint64_t range = 0;        // patch_progress_range
    int index = 0;             // the device's place in the caller's list
    patch_row row;
    credentials* creds = nullptr;
    int connect_seconds = 512;
    uint16_t port = LINK_PORT;
    link_options link;         // the connection's waits and pushed-files root
};

struct patch_device_result {
    bool ok = false;                  // every step of the device succeeded
    std::vector<std::string> lines;   // the status lines, as reported
};

// One device on `ctx` (its state word is the running flag of every request;
// its socket is the connection in use, for patch_ctx_shutdown).
patch_device_result patch_run_device(const patch_device_job& job, worker_ctx& ctx, patch_sink& sink);
// The same run on a connection already logged in (a device session's, so
// the patch costs the device no connection and login of its own): the
// lines, the file end and the restart. job.creds, connect_seconds, port
// and link are not used; a stop comes through ctx.state alone.
patch_device_result patch_run_on(const patch_device_job& job, link_conn& conn, worker_ctx& ctx, patch_sink& sink);

// One copy line each, on the connection of the device being updated. true
// only when every byte was sent and acknowledged (and, for an image, the
// device confirmed its check).
bool patch_copy_file(link_conn& conn, const link_running* running, std::string_view line,
                     const std::string& folder, progress_sink* sink);
bool patch_copy_image(link_conn& conn, const link_running* running, std::string_view line,
                      const std::string& folder, progress_sink* sink);

// The connection of a running patch, for a stop that must break off a
// transfer: shuts it down (both ways, so a blocked send ends too). The run
// closes it itself.
void patch_ctx_shutdown(worker_ctx& ctx);
