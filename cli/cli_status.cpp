#include "cli/cli_status.h"

#include <algorithm>

#include "cli/cli_commands.h"
#include "cli/cli_text.h"
#include "link/command_link.h"
#include "ops/image_ops.h"
#include "ops/patch_run.h"

namespace {

struct status_entry {
    const char* text; // as the operations hold it; "%d" a number, "%s" any text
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
    {PATCH_TEXT_LIST_ERROR, "patch_list_error"},
    {PATCH_TEXT_RESTART_FAILED, "restart_send_failed"},
    {PATCH_TEXT_ALL_OK, "patch_all_ok"},
    // A device's line of the patch run; the narrower pattern before the
    // wider one it would also fit ("IP=<%s> failed" takes any address).
    {PATCH_TEXT_NO_ADDRESS, "patch_no_address"},
    {PATCH_TEXT_CONNECT_FAILED, "patch_connect_failed"},
    {PATCH_TEXT_LOGIN_FAILED, "patch_login_failed"},
    {PATCH_TEXT_BAD_ADDRESS, "patch_bad_address"},
    {PATCH_TEXT_END_FAILED, "patch_end_failed"},
    {PATCH_TEXT_LINE_FAILED, "patch_line_failed"},
    {PATCH_TEXT_DEVICE_OK, "patch_ok"},
    {CLI_TEXT_PATCH_NOT_STARTED, "not_started"},
    {CLI_TEXT_PATCH_NO_LOG, "log_not_created"},
};

// Whether `text` is `pattern` with its "%d" and "%s" filled in. The literal
// pieces between them are found leftmost, as a shell's `*` is matched, so
// the cost stays linear in the text times the pattern however long a
// device's line is.
bool fits(std::string_view pattern, std::string_view text)
{
    size_t at = 0;       // in text
    bool any = false;    // a "%s" before the piece: it may begin further on
    while (!pattern.empty()) {
        if (pattern.starts_with("%d")) {
            // A "%s" just before a number is not in any pattern: the number
            // is taken where the text stands.
            const size_t from = at;
            if (at < text.size() && text[at] == '-')
                ++at;
            while (at < text.size() && text[at] >= '0' && text[at] <= '9')
                ++at;
            if (at == from || text[at - 1] == '-')
                return false;
            pattern.remove_prefix(2);
            any = false;
            continue;
        }
        if (pattern.starts_with("%s")) {
            pattern.remove_prefix(2);
            any = true;
            continue;
        }
        const size_t end = std::min(pattern.find('%'), pattern.size());
        const std::string_view piece = pattern.substr(0, end);
        pattern.remove_prefix(end);
        if (pattern.empty() && any) // the last piece ends the text
            return text.size() - at >= piece.size() && text.ends_with(piece);
        const size_t found = any ? text.find(piece, at) : (text.substr(at).starts_with(piece) ? at : std::string_view::npos);
        if (found == std::string_view::npos)
            return false;
        at = found + piece.size();
        any = false;
    }
    return any || at == text.size();
}

} // namespace

const char* status_code(std::string_view status_text)
{
    for (const status_entry& e : STATUS_CODES)
        if (fits(e.text, status_text))
            return e.code;
    return "other";
}

std::string shown_status(std::string_view status_text)
{
    return is_utf8(status_text) ? shown_text(status_text) : std::string(status_text);
}
