// What discovery and the incoming-device server report about the devices
// they find: records (MAC, address, name, connection mode, the kept
// connection of a device that connected in), never cells of a list. How a
// record is shown, in which control, row and column, is the view's business.
//
// Threading contract:
// - post() may be called from any thread. It queues the call for the
//   user-interface thread and returns at once; queued calls run there one
//   by one in the order they were posted. A view that is gone drops what is
//   still queued; it never runs it.
// - Every other member is called only on the user-interface thread: from
//   the dialog's own handlers or from inside a posted call. The search and
//   server threads never call them directly; they post.
#pragma once

#include <functional>
#include <vector>

#include "link/device_list.h"

class device_list_view {
public:
    virtual ~device_list_view() = default;

    // Any thread: runs `call` later on the user-interface thread.
    virtual void post(std::function<void()> call) = 0;

    // --- user-interface thread only ---

    // A search starts from an empty list: every device shown goes.
    virtual void devices_cleared() = 0;
    // Devices found by discovery or identified by the server, in the order
    // they were found. Each one replaces what is shown for the device with
    // its MAC and connection mode, or is added after everything shown.
    virtual void devices_found(const std::vector<device_record>& recs) = 0;
    // A device that connected in has gone: what shows it as Remote goes.
    virtual void remote_device_gone(const mac_address& mac) = 0;
};
