// The connection row of the main dialog on the session's connection: the
// Connect and Disconnect buttons, the info request, the hand-over of the
// receive thread's frames and losses to the window, and the reference rows'
// connect. User-interface thread only.
#pragma once

class monitor_door;
struct ipv4_endpoint;
class quar_RWQ_monitor_dlg;

// Connect and Disconnect buttons (Connect... / Disconnect... shown by the
// caller). 1, or -1.
int monitor_connect(quar_RWQ_monitor_dlg* dlg);
int monitor_disconnect(quar_RWQ_monitor_dlg* dlg);
// "Get ..." into the info line and, when connected, MOD_GET_INFO or
// MOD_GET_SUB_INFO for the selected module.
void monitor_request_info(quar_RWQ_monitor_dlg* dlg);

// The endpoint of a reference device in the main dialog's two edits of a
// row; false, with "IPError" or "PortError" in the row's status edit, when
// they hold none.
bool monitor_reference_endpoint(monitor_door* door, int address_edit, int port_edit, int status_edit, ipv4_endpoint* to);
// Opens a connection to a reference device from the endpoint in the main
// dialog's two edits; reports in the status edit. The blocking socket, or -1.
int monitor_connect_reference(monitor_door* door, int address_edit, int port_edit, int status_edit);
