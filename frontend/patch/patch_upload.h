// The patch upload itself: the list file run against each device of a list
// taken when Update was pressed, one device after the other, on one
// connection per device (patch_run_device). It runs on the patch worker and
// reaches the window only through a patch_view (posted, never direct).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "link/file_upload.h"
#include "link/login_owner.h"
#include "link/worker_ctx.h"
#include "ops/patch_run.h"

// Where the worker reports (patch_sink: status lines, the device, its
// progress), and the dialog's two buttons. Called on the worker's thread.
class patch_view : public patch_sink {
public:
    // Finish and Update.
    virtual void enable_buttons(bool on) = 0;
};

struct patch_job {
    std::string folder;    // the patch folder
    std::string list_name; // the list file, inside the folder
    std::vector<patch_row> rows;
    login_owner* owner = nullptr; // the main dialog: password dialog and status line
    patch_view* view = nullptr;
    int connect_seconds = 512;
    uint16_t port = LINK_PORT;
    link_options link; // each device's connection
};

// The whole upload on `ctx` (its state word is the running flag of every
// request; its socket is the connection being used). The number of devices
// that failed (0: every one was updated), or -1 when the list file cannot
// be read.
int patch_run_script(const patch_job& job, worker_ctx& ctx);
