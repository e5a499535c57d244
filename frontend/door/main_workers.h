// The workers of the configuration tool, one of each, and what they keep
// between runs. The main dialog owns them (main_door::workers), so each main
// dialog, and each test's, starts with every worker idle.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

#include "link/worker_ctx.h"

class child_dialog;

struct main_workers {
    // The device operations (device_ops.h), one at a time: the state word
    // is the busy flag.
    worker_ctx device_op;
    // The run whose result may still be shown; a result of another run (one
    // stopped by the close) is dropped.
    uint64_t device_op_seq = 0;

    // The patch upload (quar_update_patch.h), one for every patch dialog,
    // and the dialog whose worker it is.
    worker_ctx patch;
    child_dialog* patch_owner = nullptr;
    // The folder last chosen with the folder browser, in any patch dialog:
    // the next browse starts there.
    std::string patch_folder;

    // The EtherCAT description generation (esi_export_driver.h): state 1
    // while one runs, -1 once it ended.
    worker_ctx esi_export;
    // Tests hold a generation at its start with this (called on the
    // generation thread before anything else).
    std::function<void()> esi_gate;
    // The start time of a description export: time(nullptr) while empty.
    std::function<std::time_t()> export_clock;
};
