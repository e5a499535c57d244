// A settings tab page of the main dialog (basic settings, PROFINET IO, IP
// settings). The page keeps its data only as control and cell texts:
// load_config() writes the image into the controls (first putting
// out-of-range index fields back to 0 in the image itself), store_config()
// commits any open cell editor and writes the controls back into the image.
//
// How a page meets the main dialog:
// - The main dialog constructs each page with itself and its workspace and
//   keeps them for the page's life (main_dialog(), workspace()); a page
//   reaches everything else through them: the image is
//   workspace()->config, the serial-channel table and the PID block follow
//   it, the status line is main_dialog()->status_set().
// - It then calls create(false) once (on_init() runs: build the columns and
//   texts), moves the page into the tab control's page area and shows the
//   page of the selected tab. Pages are children of the main dialog.
// - It calls load_config() after every read from a device, .dev load, XML
//   import and reset to defaults, and store_config() before every write to
//   a device and every .dev save. Both run on the user-interface thread and
//   return 1.
// - When it closes it calls close_editors() and then deletes the page.
#pragma once

#include "platform/ui/dialog.h"

class main_door;
struct config_workspace;

class settings_page : public ui::dialog {
public:
    settings_page(const ui::dialog_spec& spec, main_door& main, config_workspace& ws);
    ~settings_page() override;

    virtual int load_config() = 0;
    virtual int store_config() = 0;
    // Closes the open cell editors of the page's lists (the main dialog's
    // close sequence). Pages without lists keep the default.
    virtual void close_editors() {}

    main_door* main_dialog() const { return main_; }
    config_workspace* workspace() const { return ws_; }

private:
    main_door* main_;
    config_workspace* ws_;
};
