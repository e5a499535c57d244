// The password dialog (dialog 146) that the login step shows when a device
// wants a password: one masked edit. It is a member of the main dialog and
// shown modally on the user-interface thread, also for a worker that waits
// on it. The password it read is wiped as soon as it was handed on.
#pragma once

#include <cstddef>

#include "ops/password_text.h"
#include "platform/ui/dialog.h"

constexpr int PASS_IN_ID_EDIT = 1030;
constexpr int PASS_IN_ID_LABEL = 1175;

class quar_pass_in_dlg : public ui::dialog {
public:
    explicit quar_pass_in_dlg(QWidget* parent = nullptr);
    ~quar_pass_in_dlg() override;

    // The password read by OK, as NUL-terminated UTF-8 in `cap` bytes.
    void password_utf8(char* out, size_t cap) const;
    // Wipes the member and empties the edit.
    void wipe();
    // True while the member holds nothing.
    bool empty() const { return password_[0] == 0; }

protected:
    void on_init() override;

private:
    void on_ok();

    char16_t password_[PASSWORD_FIELD_CHARS] = {};
};
