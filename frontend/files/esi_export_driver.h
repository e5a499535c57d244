// The EtherCAT export behind the PROFINET-IO page's button 1014 ("生成
// Ethercat/XML", hidden when the page opens).
//
// start_esi_export runs on the user-interface thread: unless a generation
// is running it writes "XML start...", runs the page stores, takes a copy of
// the settings workspace, the name field 1061 and the date, and starts
// esi_export_thread on that copy. The thread builds the EEPROM image and
// the ESI document (export/esi_export.h), replaces "ESI-<name>-<crc>.bin"
// and then "QUARVEL-<name>-<crc>-<yyyymmdd>.xml" in the data folder, and
// hands every status text and the model's name and product code back to
// the page through queued posts (dropped once the page is gone). The page
// waits for a running generation when it is destroyed.
//
// Status texts, in order: "XML start..."; then "<bin path> OK" and "<xml
// path> OK"; or the reason neither file may be written ("ESI Failed: ...");
// or "BIN Open Failed" (the description is not written without its image);
// or "XML Open Failed" after the image's "OK".
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "export/esi/esi_export.h"
#include "config/config_workspace.h"
#include "link/worker_ctx.h"
#include "platform/ui/window_ref.h"

class quar_dev_profi_io;
struct main_workers;

// The generation runs on the main dialog's worker (main_workers::esi_export).
// 1 when a generation was started; 0 when one is running (nothing is
// started); -1 when the thread could not be started.
int start_esi_export(quar_dev_profi_io& page);

// What one generation works on, all taken on the user-interface thread.
struct esi_export_job {
    std::unique_ptr<config_workspace> snapshot; // the image after the stores
    std::string name;                           // field 1061, UTF-8
    esi_date date;                              // local date of the start
    std::filesystem::path folder;               // the data folder
    ui::window_ref owner;                       // the page, for the posts
    quar_dev_profi_io* page = nullptr;          // used only inside the posts
    std::function<void()> gate;                 // a test's hold at the start
    worker_ctx* ctx = nullptr;                  // the worker it runs on
};
// The generation; sets the context state to -1 when it ends.
void esi_export_thread(esi_export_job job);

// Waits for the generation thread (the page's destruction).
void esi_export_join(main_workers& w);
