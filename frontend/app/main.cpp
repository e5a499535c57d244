// rovd_route: the configuration tool.
#include "frontend/main/rovd_route_app.h"

int main(int argc, char** argv)
{
    rovd_route_app app;
    app.InitInstance(argc, argv);
    return 0;
}
