#include "frontend/main/rovd_route_app.h"

#include <QApplication>

#include "frontend/main/rovd_route_main.h"
#include "platform/files/files.h"
#include "platform/net/sock.h"
#include "platform/ui/modal_services.h"

namespace {

constexpr const char* SOCKETS_FAILED = "Windows sockets initialization failed.";

// Sockets need no start-up here; what stands for it is that a peer closing
// a connection must not end the program: every send passes MSG_NOSIGNAL,
// and SIGPIPE is ignored for whatever library does not.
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
