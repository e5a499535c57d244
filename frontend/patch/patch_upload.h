// The patch upload itself: the list file run line by line against each
// device of a list taken when Update was pressed, one device after the
// other, on one connection per device. It runs on the patch worker and
// reaches the window only through a patch_view (posted, never direct).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/main/link_headers.h"
#include "link/file_upload.h"
#include "link/login_owner.h"

// One selected row of the device list, as it read when Update was pressed.
struct patch_row {
    std::string ip_text; // column 1
    std::string name;    // column 0
};

// Where the worker reports. Called on the worker's thread.
class patch_view {
public:
    virtual ~patch_view() = default;
    // One status line (UTF-8), added below the earlier ones.
    virtual void status_line(const std::string& utf8) = 0;
    // The device being updated: address and name controls.
    virtual void show_device(const std::string& ip_text, const std::string& name) = 0;
    // A device starts: the bar spans `range` bytes, the count starts at 0.
    virtual void progress_start(uint64_t range) = 0;
    // Finish and Update.
    virtual void enable_buttons(bool on) = 0;
    // Where the file senders post WM_FILE_PROGRESS.
    virtual progress_sink* progress() = 0;
};

// Status texts of the patch dialog.
constexpr const char* PATCH_TEXT_LIST_ERROR = "LAN 补丁文件错误";
constexpr const char* PATCH_TEXT_RESTART_FAILED = "LAN 发送错误";
constexpr const char* PATCH_TEXT_ALL_OK = "成功";

struct patch_job {
    std::string folder;    // the patch folder
    std::string list_name; // the list file, inside the folder
    std::vector<patch_row> rows;
    login_owner* owner = nullptr; // the main dialog: password dialog and status line
    patch_view* view = nullptr;
    int connect_seconds = 512;
    uint16_t port = LINK_PORT;
};

// The whole upload on `ctx` (its state word is the running flag of every
// request; its socket is the connection being used). The number of devices
// that failed (0: every one was updated), or -1 when the list file cannot
// be read.
int patch_run_script(const patch_job& job, worker_ctx& ctx);

// One copy line each, on the connection of the device being updated. true
// only when every byte was sent and acknowledged (and, for an image, the
// device confirmed its check).
bool patch_copy_file(link_conn& conn, const link_running* running, std::string_view line,
                     const std::string& folder, progress_sink* sink);
bool patch_copy_image(link_conn& conn, const link_running* running, std::string_view line,
                      const std::string& folder, progress_sink* sink);

// The connection of the running worker, for a close that must break off a
// transfer: shuts it down (both ways, so a blocked send ends too). The
// worker closes it itself.
void patch_ctx_shutdown(worker_ctx& ctx);
