// quar_RWQ_monitor: the bench monitor.
#include "monitor/windows/quar_rwq_monitor_app.h"

int main(int argc, char** argv)
{
    quar_RWQ_monitor app;
    app.InitInstance(argc, argv);
    return 0;
}
