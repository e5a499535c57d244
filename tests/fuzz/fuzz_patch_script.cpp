// The patch list file, which comes from a folder the user picks: any bytes.
//   - the lines are exactly the CR LF-ended pieces of the text, in order,
//     and what follows the last CR LF is never a line;
//   - a line's kind is the first prefix of the table it starts with;
//   - a copy line that is accepted names a source without a ".." element
//     that is the text written after the prefix, and a device path that
//     fits its field and ends in the target name; one that is refused
//     leaves the caller's result untouched;
//   - the accepted source, resolved under a scratch patch folder that holds
//     links out of it, to a sibling folder and back in, is a regular file
//     inside the folder (checked on the file system);
//   - parsing the same text again gives the same lines and copies.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "ops/patch_files.h"
#include "ops/patch_script.h"
#include "link/link_payload.h"
#include "tests/fuzz/fuzz_support.h"

namespace fs = std::filesystem;

namespace {

// <scratch>/patch is the patch folder; beside it "outside" and "patch2"
// (whose name begins with the folder's) hold the files it must not reach.
struct patch_tree {
    fs::path folder, root;
    patch_tree()
    {
        const fs::path& s = fuzz::scratch_dir();
        folder = s / "patch";
        for (const char* d : {"patch/app", "patch/boot", "outside", "patch2"})
            fs::create_directories(s / d);
        for (const char* f : {"patch/app/prog", "patch/boot/vmlinuz.bin", "patch/.hidden", "patch/list.txt",
                              "outside/secret", "patch2/x"})
            std::ofstream(s / f) << "x";
        fs::create_directory_symlink("../outside", folder / "out");
        fs::create_directory_symlink("../patch2", folder / "sib");
        fs::create_symlink("../outside/secret", folder / "evil");
        fs::create_symlink("app/prog", folder / "good");
        fs::create_symlink("/", folder / "slash");
        fs::create_symlink("loop", folder / "loop");
        root = fs::canonical(folder);
    }
};

const patch_tree& tree()
{
    static const patch_tree t;
    return t;
}

bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// With a '/' put at both ends, a ".." element is the text "/../".
bool has_dotdot_element(std::string_view path)
{
    return ("/" + std::string(path) + "/").find("/../") != std::string::npos;
}

void check_kind(std::string_view line, patch_line_kind k)
{
    struct prefix_kind {
        std::string_view prefix;
        patch_line_kind kind;
    };
    static constexpr prefix_kind ORDER[] = {
        {"cp -f /mnt/udisk", patch_line_kind::copy_file},
        {"reboot", patch_line_kind::reboot},
        {"#smart WiFi sh file", patch_line_kind::comment},
        {"cp -f /mnt/buffer", patch_line_kind::copy_image},
    };
    patch_line_kind want = patch_line_kind::shell;
    for (const prefix_kind& p : ORDER)
        if (line.starts_with(p.prefix)) {
            want = p.kind;
            break;
        }
    FUZZ_CHECK(k == want, "line kind is not the first matching prefix");
}

// The source resolved under the patch folder is a regular file inside it.
void check_confined(const std::string& source)
{
    std::string resolved;
    uint64_t size = 0;
    if (patch_resolve_source(tree().folder, source, &resolved, &size) != patch_source_result::ok)
        return;
    const std::string root = tree().root.string() + "/";
    FUZZ_CHECK(resolved.compare(0, root.size(), root) == 0, "a source resolved outside the patch folder");
    std::error_code ec;
    const fs::path again = fs::canonical(resolved, ec);
    FUZZ_CHECK(!ec && again == fs::path(resolved), "the resolved source is not a canonical path");
    FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(again, ec)), "the resolved source is not a regular file");
    FUZZ_CHECK(size == fs::file_size(again, ec) && !ec, "wrong size of the resolved source");
}

struct parsed_line {
    std::string line;
    patch_line_kind kind = patch_line_kind::shell;
    patch_split_error error = patch_split_error::none;
    patch_copy copy;
    bool operator==(const parsed_line& o) const
    {
        return line == o.line && kind == o.kind && error == o.error && copy.source == o.copy.source &&
               copy.target_name == o.copy.target_name && copy.device_path == o.copy.device_path;
    }
};

void check_copy(patch_line_kind k, std::string_view line, const parsed_line& p, bool on_disk)
{
    if (p.error != patch_split_error::none) {
        FUZZ_CHECK(p.copy.source == "?" && p.copy.target_name == "?" && p.copy.device_path == "?",
                   "a refused line changed the result");
        return;
    }
    const patch_copy& c = p.copy;
    const std::string_view prefix = patch_line_prefix(k);
    const std::string_view after = line.substr(prefix.size());
    FUZZ_CHECK(!c.source.empty() && after.starts_with(c.source), "the source is not the text after the prefix");
    FUZZ_CHECK(c.source.size() < after.size() && is_blank(after[c.source.size()]),
               "the source does not end at a blank");
    for (char ch : c.source)
        FUZZ_CHECK(!is_blank(ch), "a blank inside the source");
    FUZZ_CHECK(!has_dotdot_element(c.source), "an accepted source climbs out with ..");
    const std::string_view source_name = std::string_view(c.source).substr(c.source.rfind('/') + 1);
    FUZZ_CHECK(!source_name.empty(), "an accepted source has no file name");
    FUZZ_CHECK(!c.target_name.empty() && c.target_name.find('/') == std::string::npos, "bad target name");
    FUZZ_CHECK(c.target_name.front() != '.' || c.target_name == source_name,
               "a target name from the destination begins with '.'");
    FUZZ_CHECK(c.device_path.size() < LINK_PATH_FIELD, "the device path does not fit its field");
    FUZZ_CHECK(c.device_path.size() > c.target_name.size() &&
                   c.device_path.compare(c.device_path.size() - c.target_name.size() - 1, std::string::npos,
                                         "/" + c.target_name) == 0,
               "the device path does not end in the target name");
    FUZZ_CHECK(c.source.size() + c.device_path.size() <= 2 * line.size(), "a copy larger than its line");
    if (on_disk)
        check_confined(c.source);
}

// on_disk: also resolve every accepted source under the scratch folder.
std::vector<parsed_line> parse(std::string_view script, bool on_disk)
{
    std::vector<parsed_line> out;
    size_t pos = 0;
    std::string_view line;
    for (;;) {
        const size_t before = pos;
        if (!patch_next_line(script, &pos, &line))
            break;
        FUZZ_CHECK(pos > before && pos <= script.size(), "the position did not move forward");
        FUZZ_CHECK(line.data() == script.data() + before && before + line.size() + 2 == pos &&
                       script.substr(before + line.size(), 2) == "\r\n",
                   "a line is not the text up to the next CR LF");
        FUZZ_CHECK(line.find("\r\n") == std::string_view::npos, "CR LF inside a line");
        parsed_line p;
        p.line = std::string(line);
        p.kind = patch_line_kind_of(line);
        check_kind(line, p.kind);
        if (p.kind == patch_line_kind::copy_file || p.kind == patch_line_kind::copy_image) {
            p.copy = {"?", "?", "?"};
            p.error = patch_split_copy(p.kind, line, &p.copy);
            check_copy(p.kind, line, p, on_disk);
            const uint32_t image = patch_image_kind(p.copy.target_name);
            FUZZ_CHECK(image == 0 || image == IMAGE_KIND_KERNEL || image == IMAGE_KIND_BOOT, "unknown image kind");
        }
        out.push_back(std::move(p));
    }
    FUZZ_CHECK(pos <= script.size() && script.find("\r\n", pos) == std::string_view::npos,
               "a CR LF-ended line was left out");
    FUZZ_CHECK(out.size() <= script.size() / 2, "more lines than line ends");
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    tree();
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const std::vector<parsed_line> first = parse(script, true);
    FUZZ_CHECK(parse(std::string(script), false) == first, "the same text parses differently");
    return 0;
}
