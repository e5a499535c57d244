// The About box (dialog 100), opened from the About item.
#pragma once

#include "platform/ui/dialog.h"

class CAboutDlg : public ui::dialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
