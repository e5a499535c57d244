#include "monitor/windows/quar_rwq_monitor_app.h"

#include <QApplication>

#include "monitor/session/monitor_session.h"
#include "monitor/windows/quar_rwq_monitor_dlg.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/ui/modal_services.h"

namespace {

constexpr const char* SOCKETS_FAILED = "Windows 套接字初始化失败。";

// The system's sockets made ready before the first one opens (Windows
// Sockets start-up on Windows; on Linux, that a peer closing a connection
// cannot end the program). Its failure is shown and the program ends.
bool sockets_init()
{
    return net_startup();
}

} // namespace

bool quar_RWQ_monitor::InitInstance(int argc, char** argv)
{
    QApplication app(argc, argv);
    set_program_name("quar_RWQ_monitor");
    if (!sockets_init()) {
        ui::message_box(nullptr, SOCKETS_FAILED);
        return false;
    }
    monitor_session session;
    session.data_dir = data_folder();
    quar_RWQ_monitor_dlg dlg(session);
    dlg.run_modal();
    return false;
}
