// The list-file rules as tables: line kinds in their order, CR LF lines,
// the split of the two copy lines and the lines that are refused.
#include <gtest/gtest.h>

#include <string>

#include "ops/patch_script.h"
#include "link/link_payload.h"

namespace {

// Each row pairs a line with the kind patch_line_kind_of must give. A kind is matched on the
// line's first bytes, so "cp -f /mnt/udiskette/x" counts as copy_file and "reboot now" counts as
// reboot. A leading blank, a capital letter or a lower-case "wifi" turns a line into shell, and so
// does the empty line.
TEST(PatchScript, LineKindsAreTestedInTheirOrder)
{
    struct row {
        const char* line;
        patch_line_kind kind;
    };
    const row rows[] = {
        {"cp -f /mnt/udisk/app/prog /usr/bin/", patch_line_kind::copy_file},
        {"cp -f /mnt/udiskette/x /y/", patch_line_kind::copy_file}, // a prefix, byte for byte
        {"reboot", patch_line_kind::reboot},
        {"reboot now", patch_line_kind::reboot},
        {"#smart WiFi sh file", patch_line_kind::comment},
        {"#smart WiFi sh file and more", patch_line_kind::comment},
        {"cp -f /mnt/buffer/vmlinuz.bin /boot/", patch_line_kind::copy_image},
        {"", patch_line_kind::shell},
        {" reboot", patch_line_kind::shell},
        {"Reboot", patch_line_kind::shell}, // case-sensitive
        {"cp -f /mnt/usb/x /y/", patch_line_kind::shell},
        {"#smart wifi sh file", patch_line_kind::shell},
        {"chmod 755 /usr/bin/prog", patch_line_kind::shell},
    };
    // The line is streamed after each check so that a failure names the row that broke.
    for (const row& r : rows)
        EXPECT_EQ(patch_line_kind_of(r.line), r.kind) << r.line;
}

// patch_next_line yields a line only once a CR LF closes it. Text after the last CR LF gives no
// line, text split by LF alone gives none at all, and a lone CR stays inside the line's bytes.
TEST(PatchScript, OnlyLinesEndedByCrLfAreRun)
{
    struct row {
        std::string script;
        std::vector<std::string> lines;
    };
    const row rows[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nlast without end", {"a"}},
        {"a\nb\n", {}},                 // LF only: no line at all
        {"\r\n\r\n", {"", ""}},         // empty lines are shell lines
        {"a\rb\r\n", {"a\rb"}},         // a lone CR stays in the line
        {"", {}},
    };
    for (const row& r : rows) {
        std::vector<std::string> got;
        // pos starts at the script's first byte, and each call moves it past the CR LF it
        // consumed. The loop ends when patch_next_line returns false.
        size_t pos = 0;
        std::string_view line;
        while (patch_next_line(r.script, &pos, &line))
            got.emplace_back(line);
        EXPECT_EQ(got, r.lines) << r.script;
    }
}

// When error is none, source and device_path hold the expected split; otherwise they are left
// empty and are not checked.
struct split_row {
    std::string line;
    patch_split_error error;
    std::string source;
    std::string device_path;
};

TEST(PatchScript, CopyLinesSplitIntoSourceAndDevicePath)
{
    // "/" plus 249 'd' is 250 bytes, and adding "/prog" gives a 255-byte device path, which is
    // accepted. dir251 gives 256 bytes, which is refused with path_too_long.
    const std::string dir250 = "/" + std::string(249, 'd');   // 250 bytes
    const std::string dir251 = "/" + std::string(250, 'd');   // 251 bytes
    // The source is the text after "/mnt/udisk". A destination ending in "/", "/." or a dot-led
    // name such as "/.hidden" is taken as a folder and gets the source's last name, while
    // "/usr/bin/prog2" keeps its own name. Blanks and tabs around the destination are skipped, and
    // "./" in the source stays as written.
    const split_row rows[] = {
        {"cp -f /mnt/udisk/app/prog /usr/bin/", patch_split_error::none, "/app/prog", "/usr/bin/prog"},
        {"cp -f /mnt/udisk/app/prog /usr/bin/prog2", patch_split_error::none, "/app/prog", "/usr/bin/prog2"},
        {"cp -f /mnt/udisk/app/prog /usr/bin/.", patch_split_error::none, "/app/prog", "/usr/bin/prog"},
        {"cp -f /mnt/udisk/app/prog /usr/bin/.hidden", patch_split_error::none, "/app/prog", "/usr/bin/prog"},
        {"cp -f /mnt/udisk/app/prog \t  /usr/bin/  ", patch_split_error::none, "/app/prog", "/usr/bin/prog"},
        {"cp -f /mnt/udisk/prog /", patch_split_error::none, "/prog", "/prog"},
        {"cp -f /mnt/udisk/a/./b /x/", patch_split_error::none, "/a/./b", "/x/b"},
        {"cp -f /mnt/udisk/p " + dir250 + "/prog", patch_split_error::none, "/p", dir250 + "/prog"}, // 255 bytes
        // Refused: nothing is cut or guessed.
        {"cp -f /mnt/udisk/app/prog", patch_split_error::no_blank, "", ""},
        {"cp -f /mnt/udisk/app/prog   ", patch_split_error::no_destination, "", ""},
        {"cp -f /mnt/udisk/app/prog prog2", patch_split_error::destination_no_dir, "", ""},
        {"cp -f /mnt/udisk/p " + dir251 + "/prog", patch_split_error::path_too_long, "", ""}, // 256 bytes
        {"cp -f /mnt/udisk/../etc/passwd /tmp/", patch_split_error::source_dotdot, "", ""},
        {"cp -f /mnt/udisk/app/../../x /tmp/", patch_split_error::source_dotdot, "", ""},
        {"cp -f /mnt/udisk/app/.. /tmp/", patch_split_error::source_dotdot, "", ""},
        {"cp -f /mnt/udisk/app/ /tmp/", patch_split_error::no_source, "", ""},
        {"cp -f /mnt/udisk /tmp/", patch_split_error::no_source, "", ""},
    };
    for (const split_row& r : rows) {
        patch_copy c;
        // The kind is passed in, so this split expects the copy_file prefix. On any error the
        // fields of c are not looked at.
        EXPECT_EQ(patch_split_copy(patch_line_kind::copy_file, r.line, &c), r.error) << r.line;
        if (r.error != patch_split_error::none)
            continue;
        EXPECT_EQ(c.source, r.source) << r.line;
        EXPECT_EQ(c.device_path, r.device_path) << r.line;
        // Every accepted device path is shorter than LINK_PATH_FIELD, including the 255-byte row.
        EXPECT_LT(c.device_path.size(), LINK_PATH_FIELD);
    }
}

// The image kind comes from target_name, the last name of the device path. vmlinuz.bin and
// new-vmlinuz.bin give the kernel kind, nboot.bin gives boot, and any other name gives 0.
TEST(PatchScript, ImageLinesAndTheirKinds)
{
    struct row {
        const char* line;
        const char* device_path;
        uint32_t kind;
    };
    const row rows[] = {
        {"cp -f /mnt/buffer/vmlinuz.bin /boot/", "/boot/vmlinuz.bin", IMAGE_KIND_KERNEL},
        {"cp -f /mnt/buffer/k /boot/new-vmlinuz.bin", "/boot/new-vmlinuz.bin", IMAGE_KIND_KERNEL},
        {"cp -f /mnt/buffer/nboot.bin /boot/", "/boot/nboot.bin", IMAGE_KIND_BOOT},
        {"cp -f /mnt/buffer/kernel.img /boot/", "/boot/kernel.img", 0},
        // The target name decides, not the folder it goes to.
        {"cp -f /mnt/buffer/kernel.img /vmlinuz.bin/", "/vmlinuz.bin/kernel.img", 0},
    };
    for (const row& r : rows) {
        patch_copy c;
        ASSERT_EQ(patch_split_copy(patch_line_kind::copy_image, r.line, &c), patch_split_error::none) << r.line;
        EXPECT_EQ(c.device_path, r.device_path);
        EXPECT_EQ(patch_image_kind(c.target_name), r.kind) << r.line;
    }
    patch_copy c;
    // A /mnt/udisk line split as copy_image is refused, because the prefix must match the kind
    // given.
    EXPECT_NE(patch_split_copy(patch_line_kind::copy_image, "cp -f /mnt/udisk/a /b/", &c), patch_split_error::none);
}

} // namespace
