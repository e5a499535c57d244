// The patch dialog (dialog 9, "更新补丁"): modeless and top-level, one per
// use of the main dialog's patch command. Update runs the list file of the
// patch folder against every device row selected at that moment, on the
// one patch worker (the main dialog's, main_workers::patch); the worker
// reports through posts only.
//
// Lifetime: the main dialog deletes the dialog when it posts
// WM_PATCH_DLG_CLOSED. A dialog whose worker runs asks it to stop when it
// closes and posts that message only once the worker ended, so it never
// goes while its worker could still report to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/door/child_dialogs.h"
#include "link/worker_ctx.h"

class main_door;
struct main_workers;
class patch_dialog_view;

// Control ids of dialog 9.
constexpr int PATCH_ID_NAME = 1055;
constexpr int PATCH_ID_IP = 1135;
constexpr int PATCH_ID_FOLDER = 1128;
constexpr int PATCH_ID_FOLDER_BROWSE = 1132;
constexpr int PATCH_ID_LIST = 1023;
constexpr int PATCH_ID_LIST_BROWSE = 1022;
constexpr int PATCH_ID_STATUS = 1024;
constexpr int PATCH_ID_PROGRESS = 1243;
constexpr int PATCH_ID_UPDATE = 1183;

constexpr const char* PATCH_FOLDER_TITLE = "Select Patch File Direction";
constexpr const char* PATCH_LIST_FILTER = "(*.*)|*.*||";

class quar_update_patch : public child_dialog {
public:
    quar_update_patch(main_door& owner, std::string name, uint32_t ipv4, std::string ip_text);
    ~quar_update_patch() override;

    // True from Update until this dialog's worker ended.
    bool worker_running() const { return running_; }
    // Bytes sent for the current device (the progress count).
    uint64_t progress_count() const { return count_; }
    // The main dialog's close: stops this dialog's worker and joins it.
    void stop_link() override;

protected:
    void on_init() override;

private:
    friend class patch_dialog_view;

    void on_browse_folder();
    void on_browse_list();
    void on_update();
    void on_close_request();
    void on_file_progress(int64_t bytes);
    void on_worker_ended();
    void append_status(const std::string& utf8);
    void progress_begin(uint64_t range);
    void post_closed();

    main_door& owner_;
    std::string name_;
    std::string ip_text_;
    std::string folder_;
    std::string list_name_;
    std::string status_;
    uint64_t count_ = 0;
    int shift_ = 0;       // the bar shows count >> shift_, so 64-bit counts fit
    int bar_max_ = 0;
    bool running_ = false;
    bool closing_ = false;
    std::shared_ptr<patch_dialog_view> view_;
};

// The patch command (32781, 32791): a patch dialog for the selected
// device; with none, nothing happens.
void open_patch_dialog(main_door& main);

// The main dialog's close: stops and joins a running patch worker,
// whichever dialog started it.
void patch_worker_stop(main_workers& w);
