// The patch list file: one command a line, each ended by CR LF. The kind of a
// line is found by its prefix (byte for byte, in table order); the two copy
// kinds name a source inside the patch folder and a destination on the
// device. Pure text work: nothing here touches a file or a socket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class patch_line_kind {
    copy_file,  // "cp -f /mnt/udisk<source> <destination>"
    reboot,     // restart the device after the last line
    comment,    // "#smart WiFi sh file": nothing
    copy_image, // "cp -f /mnt/buffer<source> <destination>"
    shell,      // anything else, an empty line too
};

// The prefix of a copy kind ("" for the others).
std::string_view patch_line_prefix(patch_line_kind k);
patch_line_kind patch_line_kind_of(std::string_view line);

// The next line of `script` from `*pos`: the text before the next CR LF, and
// *pos moved behind that CR LF. false when no CR LF follows (a last line
// without one is never run).
bool patch_next_line(std::string_view script, size_t* pos, std::string_view* line);

// Why a copy line cannot be run.
enum class patch_split_error {
    none,
    no_blank,           // nothing but the source after the prefix
    no_source,          // an empty source, or one without a file name
    source_dotdot,      // a ".." element: the source must stay in the patch folder
    no_destination,     // only blanks after the source
    destination_no_dir, // the destination holds no '/'
    path_too_long,      // the device path does not fit its 256-byte field
};

struct patch_copy {
    std::string source;      // as written, e.g. "/app/prog"
    std::string target_name; // the file name on the device
    std::string device_path; // destination folder + "/" + target name (UTF-8)
};

// Splits a copy line of kind `k`: source = the text after the prefix up to
// the first blank; destination = what follows the blanks (trailing blanks
// dropped); target name = the destination after its last '/' unless that is
// empty or begins with '.', else the source's last element. Nothing is cut:
// a device path of LINK_PATH_FIELD bytes or more is refused.
patch_split_error patch_split_copy(patch_line_kind k, std::string_view line, patch_copy* out);

// The image kind a target name asks for: IMAGE_KIND_KERNEL for a name
// containing "vmlinuz.bin", else IMAGE_KIND_BOOT for "nboot.bin", else 0.
uint32_t patch_image_kind(std::string_view target_name);
