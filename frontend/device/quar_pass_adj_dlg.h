// The change-password dialog (dialog 147): old password, new password and
// the new password again, each a masked edit. A member of the main dialog,
// shown modally by the change-password command. Its members are wiped once
// the request was built from them.
#pragma once

#include <cstdint>

#include "ops/password_text.h"
#include "link/link_payload.h"
#include "platform/ui/dialog.h"

constexpr int PASS_ADJ_ID_OLD = 1174;
constexpr int PASS_ADJ_ID_NEW = 1173;
constexpr int PASS_ADJ_ID_AGAIN = 1031;
constexpr int PASS_ADJ_ID_OLD_LABEL = 1175;
constexpr int PASS_ADJ_ID_NEW_LABEL = 1171;
constexpr int PASS_ADJ_ID_AGAIN_LABEL = 1172;

class quar_pass_adj_dlg : public ui::dialog {
public:
    explicit quar_pass_adj_dlg(QWidget* parent = nullptr);
    ~quar_pass_adj_dlg() override;

    // password_change_payload data: old, new, new again, each converted to
    // UTF-8 into its 32-byte field, cut to 31 bytes, zero-padded. The two
    // new passwords are not compared: both go to the device.
    void fill_payload(uint8_t payload[PASSWORD_CHANGE_DATA_SIZE]) const;
    // Wipes the three members and empties the edits.
    void wipe();
    bool empty() const { return old_[0] == 0 && new_[0] == 0 && again_[0] == 0; }

protected:
    void on_init() override;

private:
    void on_ok();

    char16_t old_[PASSWORD_FIELD_CHARS] = {};
    char16_t new_[PASSWORD_FIELD_CHARS] = {};
    char16_t again_[PASSWORD_FIELD_CHARS] = {};
};
