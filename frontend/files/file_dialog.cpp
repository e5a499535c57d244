/*
 * Turns the extension, default name and filter into the arguments of the platform file dialog,
 * then copies the chosen path into the caller's strings.
 */
#include "frontend/files/file_dialog.h"

#include "link/search_view.h"
#include "platform/text/text.h"
#include "platform/ui/modal_services.h"

namespace {

constexpr size_t PROPOSED_NAME_CHARS = 128;

} // namespace

int file_dialog(const char* ext, std::string* path, bool open, std::string* path2, const char* default_name,
                const char* filter, QWidget* parent)
{
    ui::file_dialog_args a;
    a.open = open;
    const std::string e = ext ? ext : "";
    // For example, default_name "box" with ext "dev" proposes "box.dev", and without a name it
    // proposes "*.dev"; a null ext becomes empty.
    const std::string proposed = default_name ? c_format("%s.%s", default_name, e.c_str()) : c_format("*.%s", e.c_str());
    a.proposed_name = view_text_cut(proposed, PROPOSED_NAME_CHARS);
    a.default_ext = e;
    a.filter = filter ? filter : "";
    std::string chosen;
    if (!ui::file_dialog(parent, a, &chosen))
        return -1;
    // Either buffer may be null and is then skipped.
    if (path)
        *path = chosen;
    if (path2)
        *path2 = chosen;
    return 1;
}
