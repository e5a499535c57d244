/*
 * Walks a patch list and splits its copy lines. patch_next_line hands out one CR LF line at a
 * time, patch_line_kind_of picks its kind from the LINE_KINDS prefixes, and for the two copy kinds
 * patch_split_copy takes that kind's prefix from patch_line_prefix and builds the source, the
 * target name and the device path. patch_image_kind then maps a target name to an image kind
 * through IMAGE_NAMES. No call keeps state between calls.
 */
#include "ops/patch_script.h"

#include <array>

#include "link/link_payload.h"

namespace {

struct kind_prefix {
    std::string_view prefix;
    patch_line_kind kind;
};

// Tested in this order; the first prefix that matches gives the kind.
constexpr std::array<kind_prefix, 4> LINE_KINDS{{
    {"cp -f /mnt/udisk", patch_line_kind::copy_file},
    {"reboot", patch_line_kind::reboot},
    {"#smart WiFi sh file", patch_line_kind::comment},
    {"cp -f /mnt/buffer", patch_line_kind::copy_image},
}};

struct image_name {
    std::string_view part;
    uint32_t kind;
};
constexpr std::array<image_name, 2> IMAGE_NAMES{{
    {"vmlinuz.bin", IMAGE_KIND_KERNEL},
    {"nboot.bin", IMAGE_KIND_BOOT},
}};

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// True when one '/'-separated element of `path` is "..".
bool has_dotdot(std::string_view path)
{
    size_t start = 0;
    // Using <= also tests the empty element after a trailing '/'. For "a/..", the first pass reads
    // "a", the next reads ".." and returns true. The loop ends once start passes the size.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (path.substr(start, end - start) == "..")
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

std::string_view patch_line_prefix(patch_line_kind k)
{
    // Only the copy kinds yield their prefix, so reboot and comment get an empty view and
    // patch_split_copy refuses them as no_source.
    for (const kind_prefix& e : LINE_KINDS)
        if (e.kind == k && (k == patch_line_kind::copy_file || k == patch_line_kind::copy_image))
            return e.prefix;
    return {};
}

patch_line_kind patch_line_kind_of(std::string_view line)
{
    // Only the start of the line is compared, so "rebooting" is a reboot line, and a line with a
    // leading blank is a shell line.
    for (const kind_prefix& e : LINE_KINDS)
        if (line.starts_with(e.prefix))
            return e.kind;
    return patch_line_kind::shell;
}

bool patch_next_line(std::string_view script, size_t* pos, std::string_view* line)
{
    // A *pos equal to the size passes here, but find then returns npos and the walk ends.
    if (*pos > script.size())
        return false;
    const size_t end = script.find("\r\n", *pos);
    if (end == std::string_view::npos)
        return false;
    *line = script.substr(*pos, end - *pos);
    *pos = end + 2;
    return true;
}

patch_split_error patch_split_copy(patch_line_kind k, std::string_view line, patch_copy* out)
{
    const std::string_view prefix = patch_line_prefix(k);
    if (prefix.empty() || !line.starts_with(prefix))
        return patch_split_error::no_source;
    std::string_view rest = line.substr(prefix.size());
    size_t blank = 0;
    // The source ends at the first space or tab: "cp -f /mnt/udisk/app/prog /usr/bin/" gives
    // "/app/prog".
    while (blank < rest.size() && !is_blank(rest[blank]))
        ++blank;
    if (blank == rest.size())
        return patch_split_error::no_blank;
    const std::string_view source = rest.substr(0, blank);
    const size_t slash = source.rfind('/');
    const std::string_view source_name = slash == std::string_view::npos ? source : source.substr(slash + 1);
    // A source ending in '/' has an empty last element, so it is refused.
    if (source_name.empty())
        return patch_split_error::no_source;
    // The test is by element, so "a..b" passes.
    if (has_dotdot(source))
        return patch_split_error::source_dotdot;

    std::string_view dest = rest.substr(blank);
    while (!dest.empty() && is_blank(dest.front()))
        dest.remove_prefix(1);
    while (!dest.empty() && is_blank(dest.back()))
        dest.remove_suffix(1);
    if (dest.empty())
        return patch_split_error::no_destination;
    const size_t last = dest.rfind('/');
    if (last == std::string_view::npos)
        return patch_split_error::destination_no_dir;
    std::string_view name = dest.substr(last + 1);
    // Given a destination of "/usr/bin/", the name is empty and becomes "prog", giving the path
    // "/usr/bin/prog". A destination of "/" gives "/prog".
    if (name.empty() || name.front() == '.')
        name = source_name;

    std::string path;
    path.reserve(last + 1 + name.size());
    path.append(dest.substr(0, last)).append("/").append(name);
    if (path.size() >= LINK_PATH_FIELD)
        return patch_split_error::path_too_long;
    // *out is written only on success and keeps its old contents on every error.
    out->source = std::string(source);
    out->target_name = std::string(name);
    out->device_path = std::move(path);
    return patch_split_error::none;
}

uint32_t patch_image_kind(std::string_view target_name)
{
    // The match is by substring in table order, so a name holding both parts gets
    // IMAGE_KIND_KERNEL.
    for (const image_name& e : IMAGE_NAMES)
        if (target_name.find(e.part) != std::string_view::npos)
            return e.kind;
    return 0;
}
