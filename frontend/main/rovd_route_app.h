// The configuration tool's application object: start-up runs the main
// dialog modally, and the program ends when it closes.
#pragma once

class rovd_route_app {
public:
    // Runs the whole program; false always (nothing runs after the dialog).
    bool InitInstance(int argc, char** argv);
};
