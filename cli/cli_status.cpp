#include "cli/cli_status.h"

#include "cli/cli_commands.h"
#include "cli/cli_text.h"
#include "link/command_link.h"
#include "ops/image_ops.h"

namespace {

struct status_entry {
    const char* text; // as the operations hold it
    const char* code;
};

constexpr status_entry STATUS_CODES[] = {
    {OPS_TEXT_READ_OK, "read_ok"},
    {OPS_TEXT_READ_FAILED, "read_failed"},
    {OPS_TEXT_READ_BAD_MAGIC, "read_bad_magic"},
    {OPS_TEXT_WRITE_OK, "write_ok"},
    {OPS_TEXT_WRITE_SEND_FAILED, "write_send_failed"},
    {OPS_TEXT_WRITE_REFUSED, "write_refused"},
    {OPS_TEXT_VERSION_FAILED, "version_failed"},
    {OPS_TEXT_REBOOT_OK, "reboot_ok"},
    {OPS_TEXT_REBOOT_SEND_FAILED, "reboot_send_failed"},
    {OPS_TEXT_REBOOT_FAILED, "reboot_failed"},
    {OPS_TEXT_PW_OK, "password_changed"},
    {OPS_TEXT_PW_REFUSED, "password_change_refused"},
    {OPS_TEXT_PW_FAILED, "password_change_failed"},
    {OPS_TEXT_PW_CONNECT_FAILED, "password_change_connect_failed"},
    {OPS_TEXT_PW_BAD_ADDRESS, "password_change_bad_address"},
    {OPS_TEXT_PW_NO_ADDRESS, "password_change_no_address"},
    {LOGIN_TEXT_ACCEPTED, "login_accepted"},
    {LOGIN_TEXT_REFUSED, "login_refused"},
    {LOGIN_TEXT_SEND_FAILED, "login_send_failed"},
};

} // namespace

const char* status_code(std::string_view status_text)
{
    for (const status_entry& e : STATUS_CODES)
        if (status_text == e.text)
            return e.code;
    return "other";
}

std::string shown_status(std::string_view status_text)
{
    return is_utf8(status_text) ? shown_text(status_text) : std::string(status_text);
}
