// The bench monitor's application object: start-up runs the main dialog
// modally, and the program ends when it closes.
#pragma once

class quar_RWQ_monitor {
public:
    // Runs the whole program; false always (nothing runs after the dialog).
    bool InitInstance(int argc, char** argv);
};
