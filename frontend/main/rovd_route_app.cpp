#include "frontend/main/rovd_route_app.h"

#include <QApplication>

#include "frontend/main/rovd_route_main.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/ui/modal_services.h"

namespace {

constexpr const char* SOCKETS_FAILED = "Windows sockets initialization failed.";

// The system's sockets made ready before the first one opens (Windows
// Sockets start-up on Windows; on Linux, that a peer closing a connection
// cannot end the program). Its failure is shown and the program ends.
bool sockets_init()
{
    return net_startup();
}

} // namespace

bool rovd_route_app::InitInstance(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (!sockets_init()) {
        ui::message_box(nullptr, SOCKETS_FAILED);
        return false;
    }
    rovd_route_main dlg(data_folder());
    dlg.run_modal();
    return false;
}
